// Little-endian fields of byte buffers, written independently of the
// programs' own encoders so that tests check their bytes rather than repeat
// them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace testcommon {

using Bytes = std::vector<uint8_t>;

// Append a value, lowest byte first.
void AppendInt32(Bytes& bytes, int32_t value);
void AppendUint16(Bytes& bytes, uint16_t value);
// Appends the characters of text and a zero byte.
void AppendText(Bytes& bytes, const std::string& text);
// Overwrites the four bytes at `at` with value.
void PutInt32(Bytes& bytes, size_t at, int32_t value);

// The value at `at`; each throws when the field runs past the end.
int32_t ReadInt32(const Bytes& bytes, size_t at);
int16_t ReadInt16(const Bytes& bytes, size_t at);
float ReadFloat32(const Bytes& bytes, size_t at);

} // namespace testcommon
