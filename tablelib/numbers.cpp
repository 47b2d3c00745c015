// Lenient number reading: leading blanks, then as much of a number as
// stands there, 0 when there is none. Reals are read in double precision
// with strtod's result, then stored as float.
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

#include "internal.h"

namespace {

// The blanks that the C library's number readers skip.
inline bool IsNumberSpace(unsigned char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Decimal digits with an optional sign, accumulated modulo 2^32 so that
// overlong numbers wrap instead of overflowing.
uint32_t ReadDigits(const char* text)
{
    const char* p = text;
    while (IsNumberSpace(static_cast<unsigned char>(*p)))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    uint32_t value = 0;
    while (*p >= '0' && *p <= '9') {
        value = value * 10u + static_cast<uint32_t>(*p - '0');
        ++p;
    }
    return negative ? 0u - value : value;
}

} // namespace

int TR_ReadInt(const char* text)
{
    return static_cast<int>(ReadDigits(text));
}

unsigned TR_ReadUInt(const char* text)
{
    return ReadDigits(text);
}

namespace {

constexpr int kMaxExactPower = TR_MAX_EXACT_POWER;
constexpr uint64_t kMaxExactMantissa = uint64_t{1} << 53;
constexpr int kMaxMantissaDigits = 19;


// The whole reading of a real: from_chars, which is correctly rounded like
// strtod, on the text up to end.
double ReadRealFully(const char* p, const char* end)
{
    while (p < end && IsNumberSpace(static_cast<unsigned char>(*p)))
        ++p;
    const char* digits = p;
    // from_chars takes no plus sign; a second sign after it is no number.
    if (digits < end && *digits == '+') {
        ++digits;
        if (digits < end && *digits == '-')
            return 0.0;
    }
    double value = 0.0;
    std::from_chars_result result = std::from_chars(digits, end, value, std::chars_format::general);
    if (result.ec == std::errc())
        return value;
    if (result.ec == std::errc::result_out_of_range) {
        // Overflow gives infinity and underflow zero, as strtod does.
        std::string copy(p, end);
        return strtod(copy.c_str(), nullptr);
    }
    return 0.0;
}

// A decimal whose digits fit a double exactly and whose scale is an exact
// power of ten is one correctly rounded multiplication or division away,
// so it gives strtod's result without the general algorithm. Everything
// else (long mantissas, large exponents, inf, nan, no digits) goes to
// ReadRealFully. Bounded is false for zero-terminated text, where the scan
// stops at the zero like at any other character that ends a number.
template <bool Bounded>
double ReadReal(const char* text, const char* end)
{
    auto more = [end](const char* at) { return !Bounded || at < end; };
    const char* p = text;
    while (more(p) && IsNumberSpace(static_cast<unsigned char>(*p)))
        ++p;
    bool negative = false;
    if (more(p) && (*p == '-' || *p == '+')) {
        negative = *p == '-';
        ++p;
    }
    uint64_t mantissa = 0;
    const char* first = p;
    for (; more(p) && *p >= '0' && *p <= '9'; ++p) {
        mantissa = mantissa * 10 + static_cast<uint64_t>(*p - '0');
    }
    int digits = static_cast<int>(p - first);
    int scale = 0;
    if (more(p) && *p == '.') {
        const char* fraction = ++p;
        for (; more(p) && *p >= '0' && *p <= '9'; ++p) {
            mantissa = mantissa * 10 + static_cast<uint64_t>(*p - '0');
        }
        scale = -static_cast<int>(p - fraction);
        digits -= scale;
    }
    // Up to 19 digits fit the 64-bit mantissa without wrapping.
    bool exact = digits <= kMaxMantissaDigits;
    if (more(p) && (*p == 'e' || *p == 'E'))
        scale += TR_ReadExponent(p + 1, Bounded ? end : nullptr);
    if (digits == 0 || !exact || mantissa > kMaxExactMantissa || scale < -kMaxExactPower ||
        scale > kMaxExactPower) {
        const char* stop = text;
        if (Bounded) {
            stop = end;
        } else {
            // No number runs past a blank.
            while (*stop != '\0' && (stop < p || !IsNumberSpace(static_cast<unsigned char>(*stop))))
                ++stop;
        }
        return ReadRealFully(text, stop);
    }
    return TR_ScaleExactly(mantissa, scale, negative);
}

} // namespace

float TR_ReadFloat(const char* text, const char* end)
{
    return static_cast<float>(ReadReal<true>(text, end));
}

float TR_ReadFloatText(const char* text)
{
    return static_cast<float>(ReadReal<false>(text, nullptr));
}
