/*
 * Checks the two lookup tables that scripts fill: pooled strings and named macros. Both hand out
 * indexes in order of first adding, starting at 0.
 */
#include "symbols.h"

#include <gtest/gtest.h>

namespace {

TEST(StringPoolAdd, EqualStringsShareAnIndexInOrderOfFirstUse)
{
    StringPool pool;
    EXPECT_EQ(AddString(pool, "a"), 0);
    EXPECT_EQ(AddString(pool, "bc"), 1);
    EXPECT_EQ(AddString(pool, "a"), 0);
    EXPECT_EQ(AddString(pool, "A"), 2); // comparison is exact
    // The empty string gets an entry like any other.
    EXPECT_EQ(AddString(pool, ""), 3);
    EXPECT_EQ(AddString(pool, "bc"), 1);
    EXPECT_EQ(pool.strings, (std::vector<std::string>{"a", "bc", "A", ""}));
}

TEST(MacroTableAdd, NewMacroIsUnsetAndFoundByExactName)
{
    MacroTable table;
    EXPECT_EQ(FindMacro(table, "MAX"), -1);
    EXPECT_EQ(AddMacro(table, "MAX"), 0);
    EXPECT_EQ(AddMacro(table, "Max"), 1);
    EXPECT_EQ(FindMacro(table, "MAX"), 0);
    EXPECT_EQ(FindMacro(table, "Max"), 1);
    EXPECT_EQ(FindMacro(table, "MA"), -1);
    // The unset value equals FindMacro's result for a missing name, but here the macro exists.
    EXPECT_EQ(table.macros[0].value, MACRO_UNSET_VALUE);
    EXPECT_EQ(MACRO_UNSET_VALUE, -1);
}

} // namespace
