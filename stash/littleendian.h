// Four-byte little-endian fields of the pack and of its compressed blocks.
#pragma once
#include <cstdint>

// Stores value at p, lowest byte first.
inline void PutInt32(uint8_t* p, int32_t value)
{
    const uint32_t v = static_cast<uint32_t>(value);
    for (int b = 0; b < 4; b++)
        p[b] = static_cast<uint8_t>(v >> (8 * b));
}

// The value stored at p, lowest byte first.
inline int32_t GetInt32(const uint8_t* p)
{
    uint32_t v = 0;
    for (int b = 0; b < 4; b++)
        v |= static_cast<uint32_t>(p[b]) << (8 * b);
    return static_cast<int32_t>(v);
}
