// The quote-aware tokeniser and the lenient number reading shared by the
// reader, the lookups and the fast field path.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

#include "internal.h"
#include "tablelib.h"

TokenStatus NextToken(TokenScan& scan, TokenSpan& out) {
    const char* p = scan.p;
    while (TR_IsBlank(static_cast<unsigned char>(*p))) ++p;
    if (*p == '\0') {
        scan.p = p;
        return TOKEN_ABSENT;
    }
    if (*p == '"') {
        const char* body = p + 1;
        if (*body == '\0') {
            scan.p = body;
            return TOKEN_QUOTE_AT_END;
        }
        const char* close = strchr(body, '"');
        if (close == nullptr) {
            scan.p = body + strlen(body);
            return TOKEN_UNCLOSED;
        }
        out = {body, static_cast<size_t>(close - body)};
        // The next token may start right after the closing quote.
        scan.p = close + 1;
        return TOKEN_FOUND;
    }
    const char* begin = p;
    while (*p != '\0' && !TR_IsBlank(static_cast<unsigned char>(*p))) ++p;
    out = {begin, static_cast<size_t>(p - begin)};
    scan.p = p;
    return TOKEN_FOUND;
}

TokenStatus FindToken(const char* text, int n, TokenSpan& out) {
    TokenScan scan{text};
    for (int k = 0;; ++k) {
        TokenStatus status = NextToken(scan, out);
        if (status != TOKEN_FOUND) return k == n ? status : TOKEN_ABSENT;
        if (k == n) return TOKEN_FOUND;
    }
}

bool RequireToken(const char* text, TokenStatus status) {
    if (status == TOKEN_QUOTE_AT_END) {
        printf("*** error reading line: %s\n", text);
        exit(1);
    }
    if (status == TOKEN_UNCLOSED) {
        printf("*** error finding second quote: %s\n", text);
        exit(1);
    }
    return status == TOKEN_FOUND;
}

// ---------------------------------------------------------------------------
// Numbers

namespace {

// The blanks that the C library's number readers skip.
inline bool IsNumberSpace(unsigned char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Decimal digits with an optional sign, accumulated modulo 2^32 so that
// overlong numbers wrap instead of overflowing.
uint32_t ReadDigits(const char* text) {
    const char* p = text;
    while (IsNumberSpace(static_cast<unsigned char>(*p))) ++p;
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

}  // namespace

int TR_ReadInt(const char* text) {
    return static_cast<int>(ReadDigits(text));
}

unsigned TR_ReadUInt(const char* text) {
    return ReadDigits(text);
}

float TR_ReadFloat(const char* text, const char* end) {
    const char* p = text;
    while (p < end && IsNumberSpace(static_cast<unsigned char>(*p))) ++p;
    const char* digits = p;
    // from_chars takes no plus sign; a second sign after it is no number.
    if (digits < end && *digits == '+') {
        ++digits;
        if (digits < end && *digits == '-') return 0.0f;
    }
    double value = 0.0;
    std::from_chars_result result =
        std::from_chars(digits, end, value, std::chars_format::general);
    if (result.ec == std::errc()) return static_cast<float>(value);
    if (result.ec == std::errc::result_out_of_range) {
        // Overflow gives infinity and underflow zero, as strtod does.
        std::string copy(p, end);
        return static_cast<float>(strtod(copy.c_str(), nullptr));
    }
    return 0.0f;
}

float TR_ReadFloatText(const char* text) {
    const char* p = text;
    while (IsNumberSpace(static_cast<unsigned char>(*p))) ++p;
    const char* end = p;
    while (*end != '\0' && !IsNumberSpace(static_cast<unsigned char>(*end))) ++end;
    return TR_ReadFloat(p, end);
}

// ---------------------------------------------------------------------------
// Tokens of any text

int TR_GetToken(const char* text, int n, char** out) {
    if (n < 0) return 0;
    TokenSpan span{};
    if (text == nullptr || !RequireToken(text, FindToken(text, n, span))) {
        *out = nullptr;
        return 0;
    }
    *out = TR_CopySpan(span.begin, span.length, SAFEMALLOC_REPORT_COUNT);
    return 1;
}

namespace {

// Token n of text located without a copy; null when absent.
const char* TokenStart(const char* text, int n, TokenSpan& span) {
    if (text == nullptr || n < 0) return nullptr;
    if (!RequireToken(text, FindToken(text, n, span))) return nullptr;
    return span.begin;
}

}  // namespace

int TR_GetTokenInt(const char* text, int n, int* out) {
    TokenSpan span{};
    if (TokenStart(text, n, span) == nullptr) {
        *out = 0;
        return 0;
    }
    // The token is followed by a blank, a quote or the end, none of which
    // continues a number, so reading in place equals reading a copy.
    *out = TR_ReadInt(span.begin);
    return 1;
}

int TR_GetTokenFloat(const char* text, int n, float* out) {
    TokenSpan span{};
    if (TokenStart(text, n, span) == nullptr) {
        *out = 0.0f;
        return 0;
    }
    *out = TR_ReadFloat(span.begin, span.begin + span.length);
    return 1;
}
