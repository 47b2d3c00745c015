// The checked writes: exact bytes, the short conversions and every
// failure message.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include "devfull.h"
#include "safewrite.h"
#include "testcommon.h"

namespace {

// Bytes written by body to a fresh file.
template <typename Body>
std::string BytesOf(Body body)
{
    // tmpfile opens for update, so the same stream can be read back; C requires a repositioning
    // call such as rewind between the writing and the reading.
    FILE* file = tmpfile();
    body(file);
    std::string bytes;
    rewind(file);
    int c = 0;
    // c is an int so that the byte FF stays distinct from EOF; where char is signed, a narrower
    // type would end the text early at "FF 7F".
    while ((c = fgetc(file)) != EOF)
        bytes += static_cast<char>(c);
    fclose(file);
    return bytes;
}

std::string Hex(const std::string& bytes)
{
    std::string text;
    // Exactly enough for a separator, two digits and the terminator.
    char pair[4];
    // Unsigned, because a negative char would be widened with its sign and 80 would print as
    // FFFFFF80.
    for (unsigned char b : bytes) {
        snprintf(pair, sizeof pair, "%s%02X", text.empty() ? "" : " ", b);
        text += pair;
    }
    return text;
}

// A stream on a full disk, unbuffered so that every write fails at once.
FILE* FullDisk()
{
    FILE* file = fopen("/dev/full", "wb");
    // setvbuf has to come before the first operation on the stream.
    setvbuf(file, nullptr, _IONBF, 0);
    return file;
}

TEST(FloatAsShortTest, ClampsThenRoundsUp)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float value;
        int expected;
    };
    // The limits are symmetric, so -32768 becomes -32767. Rounding goes towards positive infinity:
    // 1.2 gives 2, but -1.7 gives -1 and -0.5 gives 0. A NaN takes the limit that matches its
    // sign.
    for (Case c : {Case{40000.0f, 32767}, Case{-40000.0f, -32767}, Case{-0.5f, 0}, Case{0.25f, 1},
                   Case{1.2f, 2}, Case{-1.7f, -1}, Case{3.0f, 3}, Case{32766.5f, 32767},
                   Case{32767.0f, 32767}, Case{-32767.0f, -32767}, Case{-32768.0f, -32767},
                   Case{-32766.5f, -32766}, Case{inf, 32767}, Case{-inf, -32767}, Case{nan, 32767},
                   Case{-nan, -32767}, Case{0.0f, 0}}) {
        EXPECT_EQ(FloatAsShort(c.value), c.expected) << c.value;
    }
}

TEST(SafeWriteBytesTest, LittleEndianForms)
{
    EXPECT_EQ(Hex(BytesOf([](FILE* f) { SafeWriteFloatAsShort(40000.0f, f); })), "FF 7F");
    // The clamped -32767 is 8001 in two's complement, written low byte first.
    EXPECT_EQ(Hex(BytesOf([](FILE* f) { SafeWriteFloatAsShort(-40000.0f, f); })), "01 80");
    EXPECT_EQ(Hex(BytesOf([](FILE* f) { SafeWriteFloatAsShort(-0.5f, f); })), "00 00");
    EXPECT_EQ(Hex(BytesOf([](FILE* f) { SafeWriteFloatAsShort(0.25f, f); })), "01 00");
    EXPECT_EQ(Hex(BytesOf([](FILE* f) { SafeWriteIntAsShort(-1, f); })), "FF FF");
    // Integers are cut to their low 16 bits, not clamped as floats are: 65536 leaves 0, 65541
    // leaves 5, and 40000 stays 9C40, which a signed reader would see as negative.
    EXPECT_EQ(Hex(BytesOf([](FILE* f) { SafeWriteIntAsShort(65536, f); })), "00 00");
    EXPECT_EQ(Hex(BytesOf([](FILE* f) { SafeWriteIntAsShort(65536 + 5, f); })), "05 00");
    EXPECT_EQ(Hex(BytesOf([](FILE* f) { SafeWriteIntAsShort(40000, f); })), "40 9C");
    EXPECT_EQ(Hex(BytesOf([](FILE* f) { SafeWriteInt(0x01020304, f); })), "04 03 02 01");
    EXPECT_EQ(Hex(BytesOf([](FILE* f) { SafeWriteInt(-2, f); })), "FE FF FF FF");
    // The IEEE single bit pattern is written low byte first: 1.0 is 3F800000 and -2.5 is C0200000.
    EXPECT_EQ(Hex(BytesOf([](FILE* f) { SafeWriteFloat(1.0f, f); })), "00 00 80 3F");
    EXPECT_EQ(Hex(BytesOf([](FILE* f) { SafeWriteFloat(-2.5f, f); })), "00 00 20 C0");
    const unsigned char colour[4] = {0x10, 0x20, 0x30, 0x40};
    // Only three bytes go out; the fourth, 40, must not appear.
    EXPECT_EQ(Hex(BytesOf([&](FILE* f) { SafeWriteColorRGB(colour, f); })), "10 20 30");
    const int pair[2] = {1, 2};
    // The element size comes before the count, here two elements of four bytes.
    EXPECT_EQ(Hex(BytesOf([&](FILE* f) { SafeWrite(pair, 4, 2, f); })), "01 00 00 00 02 00 00 00");
    // A count of zero writes nothing and is not taken for a short write.
    EXPECT_EQ(BytesOf([&](FILE* f) { SafeWrite(pair, 4, 0, f); }), "");
}

TEST(SafeWriteBytesTest, StoredFieldsMatchTheWrittenForm)
{
    // The AA filler shows which bytes a store leaves alone.
    unsigned char field[5] = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
    StoreLittleEndian(static_cast<uint32_t>(-2), 4, field);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(field), 4),
              BytesOf([](FILE* f) { SafeWriteInt(-2, f); }));
    StoreLittleEndian(0x0102, 2, field);
    // The two-byte store replaces only the first two bytes; FF FF remains from the four-byte store
    // of -2, and the fifth byte was never touched.
    EXPECT_EQ(Hex(std::string(reinterpret_cast<char*>(field), 5)), "02 01 FF FF AA");
}

TEST(SafeWriteFaultTest, ShortWritesAreFatal)
{
    const char data[80] = {};
    SKIP_WITHOUT_DEV_FULL();
    // Ten elements of eight bytes match the 80 bytes of data, so the failure comes from the device
    // and not from the arguments.
    EXPECT_STDOUT_EXIT(SafeWrite(data, 8, 10, FullDisk()), 1,
                       "SafeWrite:  Unable to write 10 elements [8 elementsize]\n\n");
    EXPECT_STDOUT_EXIT(SafeWriteInt(1, FullDisk()), 1, "SafeWriteInt:  Error writing int\n\n");
    EXPECT_STDOUT_EXIT(
        SafeWriteFloat(1.0f, FullDisk()), 1, "SafeWriteFloat:  Error writing float\n\n");
    EXPECT_STDOUT_EXIT(
        SafeWriteColorRGB(data, FullDisk()), 1, "SafeWriteColorRGB:  Error writing int\n\n");
    EXPECT_STDOUT_EXIT(SafeWriteIntAsShort(1, FullDisk()), 1,
                       "SafeWriteIntAsShort:  Error writing int as short\n\n");
    EXPECT_STDOUT_EXIT(SafeWriteFloatAsShort(1.0f, FullDisk()), 1,
                       "SafeWriteFloatAsShort:  Error writing float as short\n\n");
}

TEST(FatalErrorTest, PrintsTheTextAndALineEndAndFails)
{
    // The text is formatted as by printf, and the line end is added by FatalError, so callers
    // leave it out.
    EXPECT_STDOUT_EXIT(FatalError("bad %s %d", "face", 7), 1, "bad face 7\n");
}

TEST(SafeReallocTest, KeepsTheContents)
{
    // A null block makes this a first allocation.
    auto* block = static_cast<char*>(SafeRealloc(nullptr, 4));
    memcpy(block, "abcd", 4);
    block = static_cast<char*>(SafeRealloc(block, 1000));
    EXPECT_EQ(std::string(block, 4), "abcd");
    // Shrinking to zero must still give a block that the caller frees; plain realloc may return
    // null for that size, which would look like a failure.
    block = static_cast<char*>(SafeRealloc(block, 0));
    EXPECT_NE(block, nullptr);
    free(block);
}

TEST(SafeReallocTest, FailureIsFatal)
{
    SKIP_UNLESS_MEMORY_CAN_BE_LIMITED();
    EXPECT_STDOUT_EXIT(
        LimitMemory(256u << 20);
        SafeRealloc(nullptr, 512 << 20), 1, "SafeRealloc:  Unable to realloc 536870912 bytes\n\n");
    // A negative size fails whatever the cap and is printed signed.
    EXPECT_STDOUT_EXIT(SafeRealloc(nullptr, -1), 1, "SafeRealloc:  Unable to realloc -1 bytes\n\n");
}

} // namespace
