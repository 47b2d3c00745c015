// FatalError, SafeRealloc and the SafeWrite family.
#include "safewrite.h"

#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

#include "errors.h"

namespace {

// The largest magnitude a short field holds; -32768 is never written.
constexpr float kShortLimit = 32767.0f;

// Writes the bytes of a value in little-endian order.
void PutLittleEndian(uint32_t value, int bytes, FILE* file, const char* message)
{
    // Callers pass 2 or 4 bytes; more than four would overrun this buffer.
    unsigned char out[4];
    StoreLittleEndian(value, bytes, out);
    // With an element size of 1 fwrite returns the bytes written, so a partial write shows up as a
    // smaller number.
    if (fwrite(out, 1, static_cast<size_t>(bytes), file) != static_cast<size_t>(bytes)) {
        FatalError("%s", message);
    }
}

} // namespace

void StoreLittleEndian(uint32_t value, int bytes, unsigned char* out)
{
    // Shifting makes the result independent of the host's byte order: 0x1234 in two bytes is
    // stored as 34 12. Beyond four bytes the shift would reach the width of value, which is
    // undefined.
    for (int i = 0; i < bytes; ++i)
        out[i] = static_cast<unsigned char>(value >> (8 * i));
}

void FatalError(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    std::string message = TR_FormatMessage(format, arguments);
    va_end(arguments);
    // A failed conversion must not report success to its caller.
    TR_ExitWith({message + "\n", 1});
}

void* SafeRealloc(void* block, int bytes)
{
    // realloc to 0 bytes may free the block and return null; keep a block.
    void* resized =
        bytes >= 0 ? realloc(block, bytes == 0 ? 1 : static_cast<size_t>(bytes)) : nullptr;
    // A negative size arrives here as null too, without realloc being called.
    if (resized == nullptr)
        FatalError("SafeRealloc:  Unable to realloc %d bytes\n", bytes);
    return resized;
}

void SafeWrite(const void* data, int size, int count, FILE* file)
{
    // The signs are tested before the casts, since -1 would turn into a huge size_t. A count of 0
    // writes nothing and passes.
    if (size < 0 || count < 0 ||
        fwrite(data, static_cast<size_t>(size), static_cast<size_t>(count), file) !=
            static_cast<size_t>(count)) {
        FatalError("SafeWrite:  Unable to write %d elements [%d elementsize]\n", count, size);
    }
}

void SafeWriteInt(int value, FILE* file)
{
    PutLittleEndian(static_cast<uint32_t>(value), 4, file, "SafeWriteInt:  Error writing int\n");
}

void SafeWriteFloat(float value, FILE* file)
{
    uint32_t bits = 0;
    // Copying the bytes keeps the bit pattern, where a cast would convert the number: 1.0f gives
    // 0x3F800000, written as 00 00 80 3F.
    memcpy(&bits, &value, sizeof bits);
    PutLittleEndian(bits, 4, file, "SafeWriteFloat:  Error writing float\n");
}

void SafeWriteColorRGB(const void* rgb, FILE* file)
{
    if (fwrite(rgb, 1, 3, file) != 3)
        FatalError("%s", "SafeWriteColorRGB:  Error writing int\n");
}

void SafeWriteIntAsShort(int value, FILE* file)
{
    // Higher bits are dropped: 70000 is 0x11170, so 0x1170 is written.
    PutLittleEndian(static_cast<uint32_t>(value) & 0xFFFFu, 2, file,
                    "SafeWriteIntAsShort:  Error writing int as short\n");
}

int16_t FloatAsShort(float value)
{
    float clamped = value;
    // NaN needs its own branch because it compares false with both limits and would reach the
    // integer cast, which is undefined for it.
    if (std::isnan(value)) {
        clamped = std::signbit(value) ? -kShortLimit : kShortLimit;
    } else if (value > kShortLimit) {
        clamped = kShortLimit;
    } else if (value < -kShortLimit) {
        clamped = -kShortLimit;
    }
    // Clamping first keeps the rounded value within int16_t. Rounding goes towards positive
    // infinity: 1.2 becomes 2 and -1.7 becomes -1.
    return static_cast<int16_t>(std::ceil(clamped));
}

void SafeWriteFloatAsShort(float value, FILE* file)
{
    PutLittleEndian(static_cast<uint16_t>(FloatAsShort(value)), 2, file,
                    "SafeWriteFloatAsShort:  Error writing float as short\n");
}
