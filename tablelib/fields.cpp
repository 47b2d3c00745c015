// The fast field path: fields counted by single spaces, for rows written
// by the writer. Rows are scanned and numbers converted eight bytes at a
// time; whole words are loaded only inside the row text.
#include <cstdint>
#include <cstring>

#include "internal.h"
#include "tablelib.h"

namespace {

constexpr uint64_t kEveryByte = 0x0101010101010101ull;
constexpr uint64_t kLowSeven = 0x7F7F7F7F7F7F7F7Full;

// One bit (the high bit) in every byte of word that equals byte, and none
// elsewhere: the exact form, without borrows from neighbouring bytes.
uint64_t BytesEqual(uint64_t word, unsigned char byte) {
    uint64_t x = word ^ (kEveryByte * byte);
    uint64_t t = (x & kLowSeven) + kLowSeven;
    return ~(t | x | kLowSeven);
}

// Position just after the n-th space (n >= 1) in [p, end), or null.
// Eight bytes at a time, whole words loaded only inside the text, and no
// branch on where the spaces fall.
const char* AfterNthSpace(const char* p, const char* end, int n) {
    while (end - p >= 8) {
        uint64_t word = 0;
        memcpy(&word, p, sizeof word);
        // Byte i of before holds the number of spaces in bytes 0..i (at
        // most 8, so the bytes never carry into each other).
        uint64_t before = (BytesEqual(word, ' ') >> 7) * kEveryByte;
        int count = static_cast<int>(before >> 56);
        if (count >= n) {
            // High bit of each byte whose running count has reached n.
            uint64_t reached = (before + kEveryByte * static_cast<uint64_t>(0x80 - n)) & (kEveryByte * 0x80);
            return p + __builtin_ctzll(reached) / 8 + 1;
        }
        n -= count;
        p += 8;
    }
    for (; p < end; ++p) {
        if (*p == ' ' && --n == 0) return p + 1;
    }
    return nullptr;
}

// Start of the field and end of its row text; false when absent.
bool FindField(const TR_Table* table, int row, int column, const char** field, const char** rowEnd) {
    const char* text = TR_RowText(table, row);
    if (text == nullptr || column < 0) return false;
    // The field starts after the (column+1)-th space.
    const char* end = text + strlen(text);
    const char* start = AfterNthSpace(text, end, column + 1);
    if (start == nullptr || start == end) return false;
    *field = start;
    *rowEnd = end;
    return true;
}

}  // namespace

int TR_GetField(TR_Table* table, int row, int column, const char** out) {
    const char* rowEnd = nullptr;
    *out = nullptr;
    return FindField(table, row, column, out, &rowEnd);
}

int TR_GetFieldInt(TR_Table* table, int row, int column, int* out) {
    const char* field = nullptr;
    int found = TR_GetField(table, row, column, &field);
    *out = found ? TR_ReadInt(field) : 0;
    return found;
}

int TR_GetFieldUInt(TR_Table* table, int row, int column, unsigned* out) {
    const char* field = nullptr;
    int found = TR_GetField(table, row, column, &field);
    *out = found ? TR_ReadUInt(field) : 0u;
    return found;
}

namespace {

constexpr uint64_t kHighBits = kEveryByte * 0x80;
constexpr uint64_t kLow7Bits = kEveryByte * 0x7F;
constexpr uint64_t kAsciiZeros = kEveryByte * '0';
constexpr int kWordBytes = 8;

// High bit of each byte of word that is not an ASCII digit.
uint64_t NonDigitBytes(uint64_t word) {
    uint64_t seven = word & kLow7Bits;  // no carries between bytes below
    uint64_t atLeastZero = (seven + kEveryByte * (0x80 - '0')) & kHighBits;
    uint64_t aboveNine = (seven + kEveryByte * (0x80 - '9' - 1)) & kHighBits;
    return ~(atLeastZero & ~aboveNine & ~word) & kHighBits;
}

// Value of eight ASCII digits, the most significant in the lowest byte.
uint64_t EightDigits(uint64_t ascii) {
    constexpr uint64_t kPairMask = 0x000000FF000000FFull;
    constexpr uint64_t kMul1 = 100 + (1000000ull << 32);
    constexpr uint64_t kMul2 = 1 + (10000ull << 32);
    uint64_t v = ascii - kAsciiZeros;
    v = v * 10 + (v >> 8);
    v = (((v & kPairMask) * kMul1) + (((v >> 16) & kPairMask) * kMul2)) >> 32;
    return static_cast<uint32_t>(v);
}

// The run of leading digits of the eight bytes at p: its value and length.
// A length of 8 means the run may go on beyond the word.
uint64_t DigitRun(const char* p, int* length) {
    uint64_t word = 0;
    memcpy(&word, p, sizeof word);
    uint64_t others = NonDigitBytes(word);
    int n = others != 0 ? __builtin_ctzll(others) / 8 : kWordBytes;
    *length = n;
    // The n digits moved to the top bytes, '0' below them.
    uint64_t top = n == 0 ? 0 : word << (8 * (kWordBytes - n));
    uint64_t zeros = n == kWordBytes ? 0 : kAsciiZeros >> (8 * n);
    return EightDigits(top | zeros);
}

constexpr uint64_t kPowersOfTen[] = {1,      10,      100,      1000,      10000,
                                     100000, 1000000, 10000000, 100000000};

// The field read as a real, as TR_ReadFloat would.
float ReadFieldFloat(const char* field, const char* rowEnd) {
    const char* p = field;
    bool negative = p < rowEnd && *p == '-';
    p += p < rowEnd && (negative || *p == '+');
    if (rowEnd - p < kWordBytes) return TR_ReadFloat(field, rowEnd);
    int whole = 0;
    uint64_t mantissa = DigitRun(p, &whole);
    p += whole;
    int scale = 0;
    if (whole < kWordBytes && *p == '.' && rowEnd - (p + 1) >= kWordBytes) {
        int fraction = 0;
        uint64_t digits = DigitRun(p + 1, &fraction);
        if (fraction == kWordBytes) return TR_ReadFloat(field, rowEnd);
        mantissa = mantissa * kPowersOfTen[fraction] + digits;
        scale = -fraction;
        p += 1 + fraction;
        whole += fraction;
    } else if (whole == kWordBytes || *p == '.') {
        return TR_ReadFloat(field, rowEnd);
    }
    // No digits at all is no fast case (and "." or "-" reads as 0 there).
    if (whole == 0) return TR_ReadFloat(field, rowEnd);
    if ((*p == 'e' || *p == 'E')) scale += TR_ReadExponent(p + 1, rowEnd);
    if (scale < -TR_MAX_EXACT_POWER || scale > TR_MAX_EXACT_POWER) return TR_ReadFloat(field, rowEnd);
    return static_cast<float>(TR_ScaleExactly(mantissa, scale, negative));
}

}  // namespace

int TR_GetFieldFloat(TR_Table* table, int row, int column, float* out) {
    const char* field = nullptr;
    const char* rowEnd = nullptr;
    bool found = FindField(table, row, column, &field, &rowEnd);
    *out = found ? ReadFieldFloat(field, rowEnd) : 0.0f;
    return found;
}
