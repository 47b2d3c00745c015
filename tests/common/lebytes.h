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

// Appends the low `size` bytes of value, lowest first.
void AppendLe(Bytes& bytes, uint32_t value, int size);
// Appends the characters of text and a zero byte.
void AppendText(Bytes& bytes, const std::string& text);
// Overwrites the four bytes at `at` with value.
void PutLe32(Bytes& bytes, size_t at, int32_t value);

// The value at `at`; each throws when the field runs past the end.
int32_t LeInt32(const Bytes& bytes, size_t at);
int16_t LeInt16(const Bytes& bytes, size_t at);
float LeFloat32(const Bytes& bytes, size_t at);

}  // namespace testcommon
