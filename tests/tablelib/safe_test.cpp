// SafeMalloc in both forms, SafeStrdup and TR_VerifyPtr.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "tablelib.h"
#include "testcommon.h"

namespace {

// Checks the allocation helpers by what they return and, on failure, by the exit status and exact
// output of a child process. The two constants work as a pair: a child first caps its address
// space at 256 MiB, then asks for 512 MiB, which cannot fit. Sizes below zero fail too, and each
// message form has its own text.
constexpr size_t kCap = 256u << 20;
constexpr int kTooMuch = 512 << 20;

TEST(SafeMallocTest, GivesUsableBlocks)
{
    auto* block = static_cast<char*>(SafeMalloc(100));
    memset(block, 1, 100);
    free(block);
    for (SafeMallocForm form : {SAFEMALLOC_REPORT_COUNT, SAFEMALLOC_REPORT_MEMORY}) {
        // C lets malloc(0) return null, so a non-null result here shows that an empty request is
        // not mistaken for a failure.
        void* empty = SafeMalloc(0, form);
        EXPECT_NE(empty, nullptr);
        free(empty);
    }
}

TEST(SafeMallocTest, ReaderFormReportsTheCount)
{
    SKIP_UNLESS_MEMORY_CAN_BE_LIMITED();
    EXPECT_STDOUT_EXIT(LimitMemory(kCap); SafeMalloc(kTooMuch), 1,
                                          "SafeMalloc: Unable to allocate 536870912 bytes.\n");
    // The count is printed signed, so a negative size shows as -8.
    EXPECT_STDOUT_EXIT(SafeMalloc(-8), 1, "SafeMalloc: Unable to allocate -8 bytes.\n");
}

TEST(SafeMallocTest, WriterFormReportsMemory)
{
    SKIP_UNLESS_MEMORY_CAN_BE_LIMITED();
    EXPECT_STDOUT_EXIT(LimitMemory(kCap); SafeMalloc(kTooMuch, SAFEMALLOC_REPORT_MEMORY), 1,
                                          "SafeMalloc: Unable to allocate memory.\n");
    EXPECT_STDOUT_EXIT(
        SafeMalloc(-8, SAFEMALLOC_REPORT_MEMORY), 1, "SafeMalloc: Unable to allocate memory.\n");
}

TEST(SafeStrdupTest, CopiesTheText)
{
    const char text[] = "some text";
    char* copy = SafeStrdup(text);
    EXPECT_NE(copy, text);
    EXPECT_STREQ(copy, text);
    free(copy);
    char* empty = SafeStrdup("", SAFEMALLOC_REPORT_MEMORY);
    EXPECT_STREQ(empty, "");
    free(empty);
    // Null passes through as null instead of ending the program.
    EXPECT_EQ(SafeStrdup(nullptr), nullptr);
}

TEST(SafeStrdupTest, FailureGoesThroughSafeMalloc)
{
    SKIP_UNLESS_MEMORY_CAN_BE_LIMITED();
    static char big[64 << 20];
    memset(big, 'x', sizeof big - 1);
    // The text is 67108863 characters plus the terminator, which gives the 67108864 in the
    // message. Five copies need 320 MiB under a 256 MiB cap, so one must fail.
    EXPECT_STDOUT_EXIT(LimitMemory(kCap); SafeStrdup(big); SafeStrdup(big); SafeStrdup(big);
                       SafeStrdup(big);
                       SafeStrdup(big), 1, "SafeMalloc: Unable to allocate 67108864 bytes.\n");
}

TEST(VerifyPtrTest, NullIsFatal)
{
    int x = 0;
    TR_VerifyPtr(&x, "fine");
    EXPECT_STDOUT_EXIT(TR_VerifyPtr(nullptr, "(TR)LoadTRIFile:buffer"), 1,
                       "TR_VerifyPtr: '(TR)LoadTRIFile:buffer' failure.\n");
}

} // namespace
