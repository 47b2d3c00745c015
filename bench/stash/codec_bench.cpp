// Throughput of the run-length codec on data shaped like the files it is
// used on and on data it cannot shrink. Prints MB/s (10^6 bytes of
// uncompressed data per second), best of several rounds.
#include "benchdata.h"
#include "rle.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr size_t DATA_SIZE = 64u << 20;
constexpr int ROUNDS = 5;

// The seed must not be zero: the xorshift step maps 0 to 0, so the data would be all zeros instead
// of incompressible.
std::vector<uint8_t> RandomData(size_t size, uint64_t seed)
{
    Generator g{seed};
    std::vector<uint8_t> data(size);
    FillRandom(g, data);
    return data;
}

// maxRun must be at least 1, as FillRuns takes a remainder by it. Neighbouring runs can draw the
// same byte, so a stretch of equal bytes may exceed maxRun.
std::vector<uint8_t> RunData(size_t size, uint64_t seed, int maxRun)
{
    Generator g{seed};
    std::vector<uint8_t> data(size);
    FillRuns(g, data, maxRun);
    return data;
}

double Seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void Measure(const char* name, const std::vector<uint8_t>& input)
{
    // The size-only pass gives the exact length for the block, which the writing pass then fills.
    // Every round must reproduce this length.
    const size_t blockLength = RleCompress(input.data(), nullptr, input.size(), false);
    std::vector<uint8_t> block(blockLength);
    std::vector<uint8_t> output(input.size());
    // Start values far above any real time, so the first round always replaces them.
    double sizing = 1e9, compress = 1e9, expand = 1e9;
    for (int round = 0; round < ROUNDS; round++) {
        auto start = std::chrono::steady_clock::now();
        size_t sized = RleCompress(input.data(), nullptr, input.size(), false);
        sizing = std::min(sizing, Seconds(start));
        start = std::chrono::steady_clock::now();
        size_t written = RleCompress(input.data(), block.data(), input.size(), true);
        compress = std::min(compress, Seconds(start));
        start = std::chrono::steady_clock::now();
        size_t expanded = RleExpand(block.data(), output.data(), block.size(), true);
        expand = std::min(expand, Seconds(start));
        // Checked outside the timed spans, so the comparison costs no throughput. A mismatch drops
        // the result line for this input, and main goes on to the next.
        if (sized != blockLength || written != blockLength || expanded != input.size() ||
            output != input) {
            std::printf("%s: round trip FAILED\n", name);
            return;
        }
    }
    // All three rates divide the uncompressed size, which makes them comparable: 64 MiB is 67.1
    // MB, so a pass of 0.1 s prints as 671 MB/s.
    const double mb = input.size() / 1e6;
    std::printf(
        "%-22s ratio %5.1f%%  size-only %7.0f MB/s  compress %7.0f MB/s  expand %7.0f MB/s\n", name,
        100.0 * blockLength / input.size(), mb / sizing, mb / compress, mb / expand);
}

} // namespace

int main()
{
    std::printf("codec throughput on %zu MiB inputs, best of %d rounds\n", DATA_SIZE >> 20, ROUNDS);
    Measure("runs up to 100 (SFD)", RunData(DATA_SIZE, 1, 100));
    Measure("runs up to 6 (TEX)", RunData(DATA_SIZE, 2, 6));
    Measure("random bytes", RandomData(DATA_SIZE, 3));
    Measure("one byte repeated", std::vector<uint8_t>(DATA_SIZE, 0x40));
    return 0;
}
