/*
 * Checks the text of each menuc script error and the exact message and exit code that the failure
 * functions throw. Each test raises one failure through Caught, which hands the thrown
 * MenucFailure back as a value to compare. Script errors exit with their own number, the other
 * failures with 1.
 */
#include "diagnostics.h"

#include <gtest/gtest.h>

namespace {

// Takes a plain function pointer, so the lambdas passed in cannot capture; whatever they need must
// come through `where` or be a constant.
MenucFailure Caught(void (*raise)(const SourceLocation&), const SourceLocation& where)
{
    try {
        raise(where);
    } catch (const MenucFailure& failure) {
        return failure;
    }
    // No expected exit code is -1, so a function that returns without throwing fails the
    // comparison.
    return MenucFailure{-1, "nothing thrown"};
}

TEST(ScriptErrorTable, TextsByNumber)
{
    const char* expected[] = {
        "No error, unexpected abort",
        "Invalid parameter",
        "Unexpected macro, possibly already defined",
        "Unrecognized symbol",
        "Excessive menu count",
        "Excessive choice count",
        "Excessive menu value",
        "Excessive choice value",
        "Erroneous statement syntax",
        "Unexpected parameter type",
        "Reserved command currently unsupported",
        "Unexpected end of file",
    };
    // The bound is the constant, not the array's length, so a new error number needs its text
    // added above.
    for (int n = 0; n < SCRIPT_ERROR_COUNT; ++n)
        EXPECT_STREQ(ScriptErrorText(n), expected[n]) << n;
    // Numbers just outside the table give an empty string, not null.
    EXPECT_STREQ(ScriptErrorText(-1), "");
    EXPECT_STREQ(ScriptErrorText(SCRIPT_ERROR_COUNT), "");
}

TEST(ReportErrorForm, PathLineNumberAndText)
{
    MenucFailure failure = Caught(
        [](const SourceLocation& w) { ReportError(w, ERR_CHOICE_VALUE); }, {"menus/main.mtx", 42});
    EXPECT_EQ(failure.exitCode, 7);
    EXPECT_EQ(failure.message, "menus/main.mtx(42) : error 7: Excessive choice value\n");
}

TEST(ReportErrorForm, TokenTextInQuotes)
{
    MenucFailure failure = Caught(
        [](const SourceLocation& w) { ReportErrorWithText(w, ERR_UNRECOGNIZED_SYMBOL, "FOO"); },
        {"a.mtx", 3});
    EXPECT_EQ(failure.exitCode, 3);
    EXPECT_EQ(failure.message, "a.mtx(3) : error 3: Unrecognized symbol : 'FOO'\n");
}

TEST(ReportErrorForm, FatalAndToolFailuresExitWithOne)
{
    MenucFailure fatal = Caught([](const SourceLocation&) { FatalError(OUT_OF_MEMORY_TEXT); }, {});
    EXPECT_EQ(fatal.exitCode, 1);
    EXPECT_EQ(fatal.message, "FATAL ERROR - Out of memory\n");
    MenucFailure tool =
        Caught([](const SourceLocation&) { ToolFailure("Unable to write to output file\n"); }, {});
    EXPECT_EQ(tool.exitCode, 1);
    EXPECT_EQ(tool.message, "Unable to write to output file\n");
}

} // namespace
