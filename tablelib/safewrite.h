// Fatal errors and checked writes of the map converter: every failure
// prints its message and a line end on standard output and ends the
// program with status 1. Multi-byte values are written little-endian.
#pragma once

#include <cstdint>
#include <cstdio>

// Prints the formatted text and "\n", then exits with status 1.
[[noreturn]] void FatalError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The block resized to bytes; FatalError when that fails.
void* SafeRealloc(void* block, int bytes);

// Writes count elements of size bytes; FatalError on a short write.
void SafeWrite(const void* data, int size, int count, FILE* file);
// Four bytes, two's complement.
void SafeWriteInt(int value, FILE* file);
// Four bytes, IEEE 754 single precision bit for bit.
void SafeWriteFloat(float value, FILE* file);
// The first three bytes of the colour record (red, green, blue).
void SafeWriteColorRGB(const void* rgb, FILE* file);
// Two bytes: the low 16 bits of value, without clamping.
void SafeWriteIntAsShort(int value, FILE* file);
// Two bytes: FloatAsShort(value).
void SafeWriteFloatAsShort(float value, FILE* file);

// The low `bytes` bytes of value (at most 4) at out, lowest first: the
// form the writers put in the file, for fields patched in memory.
void StoreLittleEndian(uint32_t value, int bytes, unsigned char* out);

// value clamped to -32767 .. 32767 (NaN by its sign), then rounded up to
// the next whole number.
int16_t FloatAsShort(float value);
