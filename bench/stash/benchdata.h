// Generated data for the stash benchmarks: a fast generator and the kinds
// of file content the packer meets.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

// xorshift64: fast and the same on every machine.
struct Generator {
    uint64_t state;
    uint64_t Next()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
};

// Incompressible bytes, as in packed or already compressed data.
inline void FillRandom(Generator& g, std::vector<uint8_t>& data)
{
    for (size_t i = 0; i < data.size(); i += 8) {
        uint64_t v = g.Next();
        std::memcpy(data.data() + i, &v, std::min<size_t>(8, data.size() - i));
    }
}

// Runs of random bytes with lengths up to maxRun: maxRun 100 is like an SFD
// sound or a flat-coloured TEX, 6 like a dithered texture.
inline void FillRuns(Generator& g, std::vector<uint8_t>& data, int maxRun)
{
    for (size_t i = 0; i < data.size();) {
        uint64_t v = g.Next();
        size_t run = std::min<size_t>(1 + (v >> 8) % maxRun, data.size() - i);
        std::memset(data.data() + i, static_cast<uint8_t>(v), run);
        i += run;
    }
}
