// The writer's number forms: "%d" for ints, and "%G" for floats, six
// significant digits in the shorter of fixed and exponent form. A float is
// an integer times a power of two, so scaling it to six digits is exact
// integer arithmetic; the rounding then is printf's own (to nearest, ties
// to even), without its general algorithm. Magnitudes outside the range
// the integers hold go to the library's conversion.
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "internal.h"

namespace {

constexpr int kDigits = 6;
constexpr uint64_t kLowest = 100000;  // 10^(kDigits - 1)
constexpr uint64_t kBeyond = 1000000; // 10^kDigits
// The decimal exponents (of the value rounded to six digits) that the
// exact path handles: the scaled integers stay well inside 128 bits.
constexpr int kLowestExponent = -10;
constexpr int kHighestExponent = 20;
// Beyond this many significant digits the fixed form of "%G" would be
// longer than the exponent form; below 10^-4 it is too.
constexpr int kLowestFixedExponent = -4;
constexpr int kFloatMantissaBits = 23;
constexpr int kFloatExponentBias = 127;
// floor(e * log10(2)) is (e * kLog10Of2Scaled) >> kLog10Of2Shift for every
// binary exponent a float has.
constexpr int kLog10Of2Scaled = 1262611;
constexpr int kLog10Of2Shift = 22;
// Powers of five up to this one keep mantissa * 5^n inside 64 bits.
constexpr int kNarrowPower = 16;

using Wide = unsigned __int128;

constexpr uint64_t Power5(int n)
{
    uint64_t p = 1;
    for (int i = 0; i < n; ++i)
        p *= 5;
    return p;
}

// |value| as mantissa * 2^exponent, mantissa below 2^24.
void SplitFloat(float value, uint64_t& mantissa, int& exponent)
{
    uint32_t bits = 0;
    memcpy(&bits, &value, sizeof bits);
    int biased = static_cast<int>((bits >> kFloatMantissaBits) & 0xFF);
    mantissa = bits & ((1u << kFloatMantissaBits) - 1);
    if (biased != 0) {
        mantissa |= 1u << kFloatMantissaBits;
        exponent = biased - kFloatExponentBias - kFloatMantissaBits;
    } else {
        exponent = 1 - kFloatExponentBias - kFloatMantissaBits; // subnormal
    }
}

// floor and remainder of mantissa * 2^exponent * 10^scale, as the exact
// fraction quotient + remainder / divisor.
struct Scaled {
    Wide quotient;
    Wide remainder;
    Wide divisor;
};

Scaled Scale(uint64_t mantissa, int exponent, int scale)
{
    int twos = exponent + scale;
    // The common case (magnitudes below 10^6): a right shift of a product
    // that 64 bits hold.
    if (scale >= 0 && scale <= kNarrowPower && twos <= 0 && twos > -64) {
        uint64_t narrow = mantissa * Power5(scale);
        int shift = -twos;
        uint64_t low = shift == 0 ? 0 : narrow & ((uint64_t{1} << shift) - 1);
        return {narrow >> shift, low, Wide{1} << shift};
    }
    Wide numerator = mantissa;
    Wide divisor = 1;
    if (scale >= 0) {
        numerator *= Power5(scale);
    } else {
        divisor *= Power5(-scale);
    }
    if (twos >= 0) {
        numerator <<= twos;
    } else {
        divisor <<= -twos;
    }
    // A divisor that is a power of two (the common case: values below 10^6)
    // needs no division.
    if ((divisor & (divisor - 1)) == 0) {
        int shift = -twos > 0 ? -twos : 0;
        return {numerator >> shift, numerator & (divisor - 1), divisor};
    }
    return {numerator / divisor, numerator % divisor, divisor};
}

// Six digits into out (no terminator), two at a time.
void PutSixDigits(uint64_t digits, char* out)
{
    static constexpr char kPairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    auto value = static_cast<uint32_t>(digits);
    for (int i = kDigits - 2; i >= 0; i -= 2) {
        memcpy(out + i, kPairs + 2 * (value % 100), 2);
        value /= 100;
    }
}

// The value's "%G" text when the exact path holds it; 0 otherwise.
int FormatFloatExactly(float value, char* out)
{
    if (!std::isfinite(value) || value == 0.0f)
        return 0;
    uint64_t mantissa = 0;
    int exponent = 0;
    SplitFloat(value, mantissa, exponent);
    // The binary exponent of the leading bit gives the decimal one to
    // within one; the scaled quotient says which.
    int leading = exponent + 63 - __builtin_clzll(mantissa);
    int decimal = (leading * kLog10Of2Scaled) >> kLog10Of2Shift;
    if (decimal < kLowestExponent - 1 || decimal > kHighestExponent)
        return 0;
    Scaled s = Scale(mantissa, exponent, kDigits - 1 - decimal);
    if (s.quotient >= kBeyond) {
        ++decimal;
        s = Scale(mantissa, exponent, kDigits - 1 - decimal);
    } else if (s.quotient < kLowest) {
        --decimal;
        s = Scale(mantissa, exponent, kDigits - 1 - decimal);
    }
    auto digits = static_cast<uint64_t>(s.quotient);
    Wide twice = s.remainder * 2;
    if (twice > s.divisor || (twice == s.divisor && (digits & 1) != 0))
        ++digits;
    if (digits == kBeyond) {
        digits = kLowest;
        ++decimal;
    }
    if (decimal < kLowestExponent || decimal > kHighestExponent)
        return 0;

    char six[kDigits];
    PutSixDigits(digits, six);
    int significant = kDigits;
    while (significant > 1 && six[significant - 1] == '0')
        --significant;
    char* p = out;
    if (value < 0.0f)
        *p++ = '-';
    if (decimal >= kLowestFixedExponent && decimal < kDigits) {
        if (decimal < 0) {
            *p++ = '0';
            *p++ = '.';
            for (int i = -1; i > decimal; --i)
                *p++ = '0';
            memcpy(p, six, static_cast<size_t>(significant));
            p += significant;
        } else {
            int whole = decimal + 1;
            memcpy(p, six, static_cast<size_t>(whole));
            p += whole;
            if (significant > whole) {
                *p++ = '.';
                memcpy(p, six + whole, static_cast<size_t>(significant - whole));
                p += significant - whole;
            }
        }
    } else {
        *p++ = six[0];
        if (significant > 1) {
            *p++ = '.';
            memcpy(p, six + 1, static_cast<size_t>(significant - 1));
            p += significant - 1;
        }
        *p++ = 'E';
        *p++ = decimal < 0 ? '-' : '+';
        int magnitude = decimal < 0 ? -decimal : decimal;
        *p++ = static_cast<char>('0' + magnitude / 10);
        *p++ = static_cast<char>('0' + magnitude % 10);
    }
    *p = '\0';
    return static_cast<int>(p - out);
}

} // namespace

int TR_FormatFloat(float value, char out[TR_NUMBER_SIZE])
{
    int length = FormatFloatExactly(value, out);
    if (length > 0)
        return length;
    auto result = std::to_chars(out, out + TR_NUMBER_SIZE - 1, static_cast<double>(value),
                                std::chars_format::general, kDigits);
    *result.ptr = '\0';
    for (char* p = out; p < result.ptr; ++p)
        *p = static_cast<char>(toupper(*p));
    return static_cast<int>(result.ptr - out);
}

int TR_FormatInt(int value, char out[TR_NUMBER_SIZE])
{
    auto result = std::to_chars(out, out + TR_NUMBER_SIZE - 1, value);
    *result.ptr = '\0';
    return static_cast<int>(result.ptr - out);
}
