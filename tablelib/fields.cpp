// The fast field path: fields counted by single spaces, for rows written
// by the writer. Rows are scanned and numbers converted eight bytes at a
// time; whole words are loaded only inside the row text.
#include <climits>
#include <cstdint>
#include <cstring>

#include "internal.h"
#include "tablelib.h"

namespace {

constexpr uint64_t kEveryByte = 0x0101010101010101ull;
constexpr uint64_t kLowSeven = 0x7F7F7F7F7F7F7F7Full;

// One bit (the high bit) in every byte of word that equals byte, and none
// elsewhere: the exact form, without borrows from neighbouring bytes.
uint64_t BytesEqual(uint64_t word, unsigned char byte)
{
    uint64_t x = word ^ (kEveryByte * byte);
    uint64_t t = (x & kLowSeven) + kLowSeven;
    return ~(t | x | kLowSeven);
}

// Of the spaces marked in a word (the high bit of each space byte), the
// offset just after the n-th, or -1 with n lowered by their count. Running
// counts per byte (at most 8, so bytes never carry into each other) find
// it without a branch on where the spaces fall.
inline int AfterNthMarked(uint64_t spaces, int& n)
{
    uint64_t before = (spaces >> 7) * kEveryByte;
    int count = static_cast<int>(before >> 56);
    if (count < n) {
        n -= count;
        return -1;
    }
    // High bit of each byte whose running count has reached n.
    uint64_t reached =
        (before + kEveryByte * static_cast<uint64_t>(0x80 - n)) & (kEveryByte * 0x80);
    return __builtin_ctzll(reached) / 8 + 1;
}

// Position just after the n-th space (n >= 1) in [p, end), or null; whole
// words are loaded only inside the text.
const char* AfterNthSpace(const char* p, const char* end, int n)
{
    for (; end - p >= 8; p += 8) {
        uint64_t word = 0;
        memcpy(&word, p, sizeof word);
        int after = AfterNthMarked(BytesEqual(word, ' '), n);
        if (after >= 0)
            return p + after;
    }
    for (; p < end; ++p) {
        if (*p == ' ' && --n == 0)
            return p + 1;
    }
    return nullptr;
}

// Position just after the n-th space (n >= 1) of a zero-terminated text
// inside a loaded buffer, or null. The buffer's padding makes every word
// load that starts inside the text safe; bytes from the zero on are ignored.
const char* AfterNthSpacePadded(const char* p, int n)
{
    for (;; p += 8) {
        uint64_t word = 0;
        memcpy(&word, p, sizeof word);
        uint64_t zeros = BytesEqual(word, 0);
        uint64_t spaces = BytesEqual(word, ' ');
        if (zeros != 0)
            spaces &= (zeros & (~zeros + 1)) - 1;
        int after = AfterNthMarked(spaces, n);
        if (after >= 0)
            return p + after;
        if (zeros != 0)
            return nullptr;
    }
}

// Position just after the n-th space of a shared text, or null. A cursor
// that was left in the same text no further than n walks on from there:
// shared texts never change and are never freed, so a remembered position
// stays true for good.
inline const char* AfterSharedSpaces(const char* text, int n, TR_RowCursor* cursor)
{
    const char* from = text;
    int passed = 0;
    if (cursor != nullptr && cursor->text == text && cursor->spaces <= n) {
        from = cursor->after;
        passed = cursor->spaces;
    }
    const char* after = passed == n ? from : AfterNthSpacePadded(from, n - passed);
    if (cursor != nullptr && after != nullptr)
        *cursor = {text, after, n};
    return after;
}

// Start of the field, and the end of its row text (null for a shared row,
// whose end is never needed); false when absent.
inline bool FindField(const TR_Table* table, int row, int column, const char** field,
                      const char** rowEnd, TR_RowCursor* cursor)
{
    const char* text = TR_RowText(table, row);
    // The last column has no (column+1)-th space an int could count to.
    if (text == nullptr || column < 0 || column == INT_MAX)
        return false;
    // The field starts after the (column+1)-th space.
    const char* start = nullptr;
    const char* end = nullptr;
    if (TR_IsSharedRow(table, row)) {
        start = AfterSharedSpaces(text, column + 1, cursor);
    } else {
        end = text + strlen(text);
        start = AfterNthSpace(text, end, column + 1);
    }
    if (start == nullptr || *start == '\0')
        return false;
    *field = start;
    *rowEnd = end;
    return true;
}

} // namespace

namespace {

int GetField(TR_Table* table, int row, int column, const char** out, TR_RowCursor* cursor)
{
    const char* rowEnd = nullptr;
    *out = nullptr;
    return FindField(table, row, column, out, &rowEnd, cursor);
}

int GetFieldInt(TR_Table* table, int row, int column, int* out, TR_RowCursor* cursor)
{
    const char* field = nullptr;
    int found = GetField(table, row, column, &field, cursor);
    *out = found ? TR_ReadInt(field) : 0;
    return found;
}

int GetFieldUInt(TR_Table* table, int row, int column, unsigned* out, TR_RowCursor* cursor)
{
    const char* field = nullptr;
    int found = GetField(table, row, column, &field, cursor);
    *out = found ? TR_ReadUInt(field) : 0u;
    return found;
}

} // namespace

int TR_GetField(TR_Table* table, int row, int column, const char** out)
{
    return GetField(table, row, column, out, nullptr);
}
int TR_GetField(TR_Table* table, int row, int column, const char** out, TR_RowCursor& cursor)
{
    return GetField(table, row, column, out, &cursor);
}
int TR_GetFieldInt(TR_Table* table, int row, int column, int* out)
{
    return GetFieldInt(table, row, column, out, nullptr);
}
int TR_GetFieldInt(TR_Table* table, int row, int column, int* out, TR_RowCursor& cursor)
{
    return GetFieldInt(table, row, column, out, &cursor);
}
int TR_GetFieldUInt(TR_Table* table, int row, int column, unsigned* out)
{
    return GetFieldUInt(table, row, column, out, nullptr);
}
int TR_GetFieldUInt(TR_Table* table, int row, int column, unsigned* out, TR_RowCursor& cursor)
{
    return GetFieldUInt(table, row, column, out, &cursor);
}

namespace {

constexpr uint64_t kHighBits = kEveryByte * 0x80;
constexpr uint64_t kLow7Bits = kEveryByte * 0x7F;
constexpr uint64_t kAsciiZeros = kEveryByte * '0';
constexpr int kWordBytes = 8;
// Digits that a 64-bit mantissa holds without wrapping, and the largest
// mantissa a double holds exactly.
constexpr int kMaxDigits = 19;
constexpr uint64_t kMaxExactMantissa = uint64_t{1} << 53;

// High bit of each byte of word that is not an ASCII digit.
uint64_t NonDigitBytes(uint64_t word)
{
    uint64_t seven = word & kLow7Bits; // no carries between bytes below
    uint64_t atLeastZero = (seven + kEveryByte * (0x80 - '0')) & kHighBits;
    uint64_t aboveNine = (seven + kEveryByte * (0x80 - '9' - 1)) & kHighBits;
    return ~(atLeastZero & ~aboveNine & ~word) & kHighBits;
}

// Value of eight ASCII digits, the most significant in the lowest byte.
uint64_t EightDigits(uint64_t ascii)
{
    constexpr uint64_t kPairMask = 0x000000FF000000FFull;
    constexpr uint64_t kMul1 = 100 + (1000000ull << 32);
    constexpr uint64_t kMul2 = 1 + (10000ull << 32);
    uint64_t v = ascii - kAsciiZeros;
    v = v * 10 + (v >> 8);
    v = (((v & kPairMask) * kMul1) + (((v >> 16) & kPairMask) * kMul2)) >> 32;
    return static_cast<uint32_t>(v);
}

// The eight bytes of a row text from p on, zero beyond the row's end. Near
// the end of a row that is not loaded the word is taken from the row's last
// eight bytes and shifted, so no byte outside [rowStart, rowEnd) is touched.
inline uint64_t LoadWord(const char* p, const char* rowStart, const char* rowEnd)
{
    uint64_t word = 0;
    if (rowEnd == nullptr) {
        // A loaded row: the word may run past the text into the buffer;
        // whatever follows the zero is cut off.
        memcpy(&word, p, sizeof word);
        uint64_t zeros = BytesEqual(word, 0);
        return zeros != 0 ? word & ((zeros & (~zeros + 1)) - 1) : word;
    }
    long left = rowEnd - p;
    if (left >= kWordBytes) {
        memcpy(&word, p, sizeof word);
    } else if (rowEnd - rowStart >= kWordBytes) {
        memcpy(&word, rowEnd - kWordBytes, sizeof word);
        word = left > 0 ? word >> (8 * (kWordBytes - left)) : 0;
    } else {
        for (long i = 0; i < left; ++i)
            word |= static_cast<uint64_t>(static_cast<unsigned char>(p[i])) << (8 * i);
    }
    return word;
}

// The run of leading digits of word: its value and length. A length of 8
// means the run may go on beyond the word.
inline uint64_t DigitRun(uint64_t word, int* length)
{
    uint64_t others = NonDigitBytes(word);
    int n = others != 0 ? __builtin_ctzll(others) / 8 : kWordBytes;
    *length = n;
    // The n digits moved to the top bytes, '0' below them.
    uint64_t top = n == 0 ? 0 : word << (8 * (kWordBytes - n));
    uint64_t zeros = n == kWordBytes ? 0 : kAsciiZeros >> (8 * n);
    return EightDigits(top | zeros);
}

constexpr uint64_t kPowersOfTen[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

// The field read as a real, as TR_ReadFloat would: the sign, then a word of
// integer digits, then after a point one or two words of fraction digits.
inline float ReadFieldFloat(const char* rowStart, const char* field, const char* rowEnd)
{
    const char* p = field;
    bool negative = *p == '-';
    p += negative || *p == '+';
    int whole = 0;
    uint64_t word = LoadWord(p, rowStart, rowEnd);
    uint64_t mantissa = DigitRun(word, &whole);
    int scale = 0;
    int digits = whole;
    if (whole < kWordBytes && static_cast<unsigned char>(word >> (8 * whole)) == '.') {
        p += whole + 1;
        auto takeRun = [&] {
            uint64_t value = DigitRun(LoadWord(p, rowStart, rowEnd), &whole);
            mantissa = mantissa * kPowersOfTen[whole] + value;
            scale -= whole;
            digits += whole;
            p += whole;
        };
        // Small numbers have up to ten fraction digits ("0.000123457"): a
        // second word takes the rest. Too many digits fail the checks below.
        takeRun();
        if (whole == kWordBytes)
            takeRun();
    } else {
        p += whole;
    }
    // Long digit runs, no digits at all ("." or "-" read as 0) and a second
    // sign are left to the general reader.
    auto general = [&] {
        return rowEnd != nullptr ? TR_ReadFloat(field, rowEnd) : TR_ReadFloatText(field);
    };
    if (whole == kWordBytes || digits == 0 || digits > kMaxDigits || mantissa > kMaxExactMantissa) {
        return general();
    }
    if ((rowEnd == nullptr || p < rowEnd) && (*p == 'e' || *p == 'E')) {
        scale += TR_ReadExponent(p + 1, rowEnd);
    }
    if (scale < -TR_MAX_EXACT_POWER || scale > TR_MAX_EXACT_POWER)
        return general();
    return static_cast<float>(TR_ScaleExactly(mantissa, scale, negative));
}

} // namespace

namespace {

int GetFieldFloat(TR_Table* table, int row, int column, float* out, TR_RowCursor* cursor)
{
    const char* field = nullptr;
    const char* rowEnd = nullptr;
    bool found = FindField(table, row, column, &field, &rowEnd, cursor);
    *out = found ? ReadFieldFloat(table->rowTexts[row], field, rowEnd) : 0.0f;
    return found;
}

} // namespace

int TR_GetFieldFloat(TR_Table* table, int row, int column, float* out)
{
    return GetFieldFloat(table, row, column, out, nullptr);
}
int TR_GetFieldFloat(TR_Table* table, int row, int column, float* out, TR_RowCursor& cursor)
{
    return GetFieldFloat(table, row, column, out, &cursor);
}
