// Pieces shared by the units of the table library and not part of its
// public interface: sized allocation, node constructors, the quote-aware
// token scanner, lenient number reading and shared row texts.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tablelib.h"

// ---------------------------------------------------------------------------
// Allocation

// SafeMalloc for sizes beyond int (row arrays of very large files).
void* TR_AllocBytes(size_t bytes, SafeMallocForm form);
// TR_AllocBytes for a block with room of its own beyond what its caller
// asked for: a failure reports the reported count, the caller's.
void* TR_AllocBytesReporting(size_t bytes, size_t reported, SafeMallocForm form);
// TR_AllocBytes of a block whose bytes are all zero.
void* TR_AllocZeroBytes(size_t bytes, SafeMallocForm form);
// Heap copy of length bytes of text, terminated.
char* TR_CopySpan(const char* text, size_t length, SafeMallocForm form);
// SafeMalloc and SafeStrdup as the library's own units use them: a failure
// is raised (errors.h), not ended on the spot, so that the TR_Try forms
// can report it.
void* TR_AllocCount(int bytes, SafeMallocForm form);
char* TR_CopyText(const char* text, SafeMallocForm form);

// ---------------------------------------------------------------------------
// Model nodes

// An all-null key-value node (a list head, or a pair to be filled).
TR_KeyValue* AllocKeyValueStack(SafeMallocForm form);
// A table with the given kind (copied; null stays null), no name, rows and
// columns -1, no arrays.
TR_Table* TR_AllocTable(const char* kind, SafeMallocForm form);
// An entity with an empty key-value list and a table list whose head has
// the given kind.
TR_Entity* AllocTableStack(const char* headKind, SafeMallocForm form);

// ---------------------------------------------------------------------------
// Tokens

inline bool TR_IsBlank(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

enum TR_TokenStatus {
    TOKEN_FOUND,
    TOKEN_ABSENT,       // the text ends, or an earlier quote was not closed
    TOKEN_QUOTE_AT_END, // the token is a double quote ending the text
    TOKEN_UNCLOSED,     // the token opens a quote that is never closed
};

struct TR_TokenSpan {
    const char* begin;
    size_t length;
};

// Sequential scan over a text; each call of NextToken yields the next token.
// After a quote that is not closed every later call reports TOKEN_ABSENT.
struct TR_TokenScan {
    const char* p;
};

TR_TokenStatus TR_NextToken(TR_TokenScan& scan, TR_TokenSpan& out);
// Token n (n >= 0) of text. A quote fault counts only for the token asked
// for; earlier ones make it absent.
TR_TokenStatus TR_FindToken(const char* text, int n, TR_TokenSpan& out);
// Raises the tokeniser's message when status is a quote fault of the token
// asked for; returns whether the token was found.
bool TR_RequireToken(const char* text, TR_TokenStatus status);
// TR_GetRowTokenInt with its faults raised.
int TR_ReadRowTokenInt(TR_Table* table, int row, int column, int* out);

// ---------------------------------------------------------------------------
// Files written whole: the bytes go to the name with this suffix beside the
// file, which is renamed over the file only once every byte is written.

constexpr const char* TR_PENDING_SUFFIX = ".part";

// TR_BinaryFileName with its fault raised.
void TR_MakeCompanionName(const char* tableFile, char out[TR_NAME_SIZE]);

// ---------------------------------------------------------------------------
// Writer pieces other units build with, their faults raised.

TR_Table* TR_BuildNamedTable(const char* name, const char* const* columns, int count, int rows);
void TR_AppendRowValue(TR_Table* table, int row, const char* text);
void TR_AppendRowInt(TR_Table* table, int row, int value);

// ---------------------------------------------------------------------------
// Numbers, read leniently from the start of text: leading blanks, then as
// much of a number as stands there; 0 when there is none.

int TR_ReadInt(const char* text);
unsigned TR_ReadUInt(const char* text);
// Read in double precision, stored as float. The number must lie within
// [text, end); text beyond it is never touched.
float TR_ReadFloat(const char* text, const char* end);
// The same for a NUL- or blank-terminated text.
float TR_ReadFloatText(const char* text);

// Powers of ten that a double holds exactly.
constexpr int TR_MAX_EXACT_POWER = 22;
inline constexpr double TR_EXACT_POWERS[TR_MAX_EXACT_POWER + 1] = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// mantissa * 10^scale (|scale| <= TR_MAX_EXACT_POWER, mantissa <= 2^53): one
// correctly rounded operation on exact operands, so the result is strtod's.
inline double TR_ScaleExactly(uint64_t mantissa, int scale, bool negative)
{
    double value = static_cast<double>(mantissa);
    value = scale < 0 ? value / TR_EXACT_POWERS[-scale] : value * TR_EXACT_POWERS[scale];
    return negative ? -value : value;
}
// The exponent after an E at text, as strtod reads it (0 when no digit
// follows); the text ends at end, or at its zero when end is null. Larger
// exponents only matter as "too large", so they are capped to keep int.
inline int TR_ReadExponent(const char* text, const char* end)
{
    constexpr int kExponentCap = 10000;
    auto more = [end](const char* at) { return end == nullptr || at < end; };
    const char* p = text;
    bool negative = false;
    if (more(p) && (*p == '-' || *p == '+')) {
        negative = *p == '-';
        ++p;
    }
    int exponent = 0;
    for (; more(p) && *p >= '0' && *p <= '9'; ++p) {
        if (exponent < kExponentCap)
            exponent = exponent * 10 + (*p - '0');
    }
    return negative ? -exponent : exponent;
}

// ---------------------------------------------------------------------------
// Work on lent threads

// A value of one thread's, alone on its cache line: threads that update
// values side by side in an array would otherwise pass the line between
// them on every write.
template <typename T>
struct alignas(64) TR_PerThread {
    T value;
};

// ---------------------------------------------------------------------------
// Number forms of the writer

// Large enough for any int or "%G" float and its terminating zero.
constexpr int TR_NUMBER_SIZE = 32;

// "%G" (six significant digits, upper-case exponent, INF and NAN) of value
// into out, terminated; returns the length.
int TR_FormatFloat(float value, char out[TR_NUMBER_SIZE]);
// "%d" of value into out, terminated; returns the length.
int TR_FormatInt(int value, char out[TR_NUMBER_SIZE]);

// ---------------------------------------------------------------------------
// Rows

// The row's text, or null when the row is out of range or was never set.
inline const char* TR_RowText(const TR_Table* table, int row)
{
    if (row < 0 || row >= table->rows || table->rowTexts == nullptr)
        return nullptr;
    return table->rowTexts[row];
}

// ---------------------------------------------------------------------------
// Shared row texts: those of a loaded table live inside the file buffer of
// their load, so the writer must not free them when it extends such a row;
// rows added through TR_RowValues are carved from blocks alike. Such a
// buffer is followed by TR_LOADED_PADDING zero bytes, so that the field
// path may load whole words of its texts without finding their end first.

constexpr size_t TR_LOADED_PADDING = 16;

inline bool TR_IsSharedRow(const TR_Table* table, int row)
{
    return table->rowShared != nullptr && table->rowShared[row] != 0;
}
