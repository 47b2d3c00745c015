// The quote-aware tokeniser, shared by the reader and the lookups, and the
// token getters of any text.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "errors.h"
#include "internal.h"
#include "tablelib.h"

TR_TokenStatus TR_NextToken(TR_TokenScan& scan, TR_TokenSpan& out)
{
    const char* p = scan.p;
    while (TR_IsBlank(static_cast<unsigned char>(*p)))
        ++p;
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
    while (*p != '\0' && !TR_IsBlank(static_cast<unsigned char>(*p)))
        ++p;
    out = {begin, static_cast<size_t>(p - begin)};
    scan.p = p;
    return TOKEN_FOUND;
}

TR_TokenStatus TR_FindToken(const char* text, int n, TR_TokenSpan& out)
{
    TR_TokenScan scan{text};
    for (int k = 0;; ++k) {
        TR_TokenStatus status = TR_NextToken(scan, out);
        if (status != TOKEN_FOUND)
            return k == n ? status : TOKEN_ABSENT;
        if (k == n)
            return TOKEN_FOUND;
    }
}

bool TR_RequireToken(const char* text, TR_TokenStatus status)
{
    if (status == TOKEN_QUOTE_AT_END)
        TR_Fail(1, "*** error reading line: %s\n", text);
    if (status == TOKEN_UNCLOSED)
        TR_Fail(1, "*** error finding second quote: %s\n", text);
    return status == TOKEN_FOUND;
}

// ---------------------------------------------------------------------------
// Tokens of any text

int TR_GetToken(const char* text, int n, char** out)
{
    return TR_ExitOnFailure([&]() -> int {
        if (n < 0)
            return 0;
        TR_TokenSpan span{};
        if (text == nullptr || !TR_RequireToken(text, TR_FindToken(text, n, span))) {
            *out = nullptr;
            return 0;
        }
        *out = TR_CopySpan(span.begin, span.length, SAFEMALLOC_REPORT_COUNT);
        return 1;
    });
}

namespace {

// Token n of text located without a copy; null when absent.
const char* TokenStart(const char* text, int n, TR_TokenSpan& span)
{
    if (text == nullptr || n < 0)
        return nullptr;
    if (!TR_RequireToken(text, TR_FindToken(text, n, span)))
        return nullptr;
    return span.begin;
}

} // namespace

int TR_GetTokenInt(const char* text, int n, int* out)
{
    return TR_ExitOnFailure([&]() -> int {
        TR_TokenSpan span{};
        if (TokenStart(text, n, span) == nullptr) {
            *out = 0;
            return 0;
        }
        // The token is followed by a blank, a quote or the end, none of which
        // continues a number, so reading in place equals reading a copy.
        *out = TR_ReadInt(span.begin);
        return 1;
    });
}

int TR_GetTokenFloat(const char* text, int n, float* out)
{
    return TR_ExitOnFailure([&]() -> int {
        TR_TokenSpan span{};
        if (TokenStart(text, n, span) == nullptr) {
            *out = 0.0f;
            return 0;
        }
        *out = TR_ReadFloat(span.begin, span.begin + span.length);
        return 1;
    });
}
