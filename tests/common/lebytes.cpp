/*
 * Builds and reads little-endian fields by shifting, so the byte order of the machine does not
 * matter. The integer functions convert to and from unsigned values around AppendLe and ReadLe,
 * and ReadLe does the range check for every reader.
 */
#include "lebytes.h"

#include <cstring>
#include <stdexcept>

namespace testcommon {

namespace {

void AppendLe(Bytes& bytes, uint32_t value, int size)
{
    // For 0x1234 and size 2 this appends 0x34, then 0x12.
    for (int i = 0; i < size; i++)
        bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

uint32_t ReadLe(const Bytes& bytes, size_t at, int size)
{
    // Comparing at first keeps the subtraction from wrapping: 8 bytes read at 6 leave 2, too few
    // for a 4-byte field.
    if (at > bytes.size() || bytes.size() - at < static_cast<size_t>(size))
        throw std::runtime_error("read of " + std::to_string(size) + " bytes at " +
                                 std::to_string(at) + " runs past the end of " +
                                 std::to_string(bytes.size()));
    uint32_t value = 0;
    for (int i = 0; i < size; i++)
        value |= static_cast<uint32_t>(bytes[at + i]) << (8 * i);
    return value;
}

} // namespace

void AppendInt32(Bytes& bytes, int32_t value)
{
    AppendLe(bytes, static_cast<uint32_t>(value), 4);
}

void AppendUint16(Bytes& bytes, uint16_t value)
{
    AppendLe(bytes, value, 2);
}

void AppendText(Bytes& bytes, const std::string& text)
{
    bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.push_back(0);
}

void PutInt32(Bytes& bytes, size_t at, int32_t value)
{
    for (int i = 0; i < 4; i++)
        bytes.at(at + i) = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
}

int32_t ReadInt32(const Bytes& bytes, size_t at)
{
    return static_cast<int32_t>(ReadLe(bytes, at, 4));
}

int16_t ReadInt16(const Bytes& bytes, size_t at)
{
    return static_cast<int16_t>(ReadLe(bytes, at, 2));
}

float ReadFloat32(const Bytes& bytes, size_t at)
{
    uint32_t raw = ReadLe(bytes, at, 4);
    float value;
    // Copies the bit pattern; a cast would convert the integer's numeric value instead.
    std::memcpy(&value, &raw, sizeof value);
    return value;
}

} // namespace testcommon
