// Allocation helpers of the table library: every failure is raised with
// one line for standard output, so callers never test for null.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "errors.h"
#include "internal.h"
#include "tablelib.h"

namespace {

[[noreturn]] void AllocationFailed(size_t bytes, SafeMallocForm form)
{
    if (form == SAFEMALLOC_REPORT_COUNT)
        TR_Fail(1, "SafeMalloc: Unable to allocate %zu bytes.\n", bytes);
    TR_Fail(1, "SafeMalloc: Unable to allocate memory.\n");
}

} // namespace

void* TR_AllocBytes(size_t bytes, SafeMallocForm form)
{
    return TR_AllocBytesReporting(bytes, bytes, form);
}

void* TR_AllocBytesReporting(size_t bytes, size_t reported, SafeMallocForm form)
{
    // malloc(0) may legally return null; a zero-byte block is still a block.
    void* block = malloc(bytes == 0 ? 1 : bytes);
    if (block == nullptr)
        AllocationFailed(reported, form);
    return block;
}

void* TR_AllocZeroBytes(size_t bytes, SafeMallocForm form)
{
    void* block = calloc(bytes == 0 ? 1 : bytes, 1);
    if (block == nullptr)
        AllocationFailed(bytes, form);
    return block;
}

void* TR_AllocCount(int bytes, SafeMallocForm form)
{
    if (bytes < 0) {
        // A negative count is what a failed size computation looks like;
        // report it as the caller asked for it.
        if (form == SAFEMALLOC_REPORT_COUNT)
            TR_Fail(1, "SafeMalloc: Unable to allocate %d bytes.\n", bytes);
        AllocationFailed(0, form);
    }
    return TR_AllocBytes(static_cast<size_t>(bytes), form);
}

void* SafeMalloc(int bytes, SafeMallocForm form)
{
    return TR_ExitOnFailure([&] { return TR_AllocCount(bytes, form); });
}

char* TR_CopySpan(const char* text, size_t length, SafeMallocForm form)
{
    char* copy = static_cast<char*>(TR_AllocBytes(length + 1, form));
    memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

char* TR_CopyText(const char* text, SafeMallocForm form)
{
    if (text == nullptr)
        return nullptr;
    return TR_CopySpan(text, strlen(text), form);
}

char* SafeStrdup(const char* text, SafeMallocForm form)
{
    return TR_ExitOnFailure([&] { return TR_CopyText(text, form); });
}

void TR_VerifyPtr(const void* ptr, const char* name)
{
    if (ptr == nullptr)
        TR_ExitWith({std::string("TR_VerifyPtr: '") + name + "' failure.\n", 1});
}
