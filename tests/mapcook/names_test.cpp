/*
 * Checks how names are completed: only a dot followed by exactly three final characters counts as
 * an extension, so "a.b" and "dir.v2/map" get one appended.
 */
#include <gtest/gtest.h>

#include "mapworld.h"

namespace {

struct NameCase {
    const char* name;
    const char* expected;
};

TEST(DefaultExtensionTest, AppendsOnlyWhenNoThreeLetterExtension)
{
    // An existing extension is kept whatever its letters or case, and an empty name becomes just
    // ".tn3".
    const NameCase cases[] = {
        {"level", "level.tn3"},     {"level.tn3", "level.tn3"},
        {"LEVEL.TN3", "LEVEL.TN3"}, {"maps/e1.abc", "maps/e1.abc"},
        {"a.b", "a.b.tn3"},         {"x.tn", "x.tn.tn3"},
        {"ab", "ab.tn3"},           {"", ".tn3"},
        {".tn3", ".tn3"},           {"dir.v2/map", "dir.v2/map.tn3"},
    };
    for (const NameCase& c : cases)
        EXPECT_EQ(DefaultExtension(c.name, "tn3"), c.expected) << c.name;
}

TEST(ForceExtensionTest, ReplacesAThreeLetterExtensionOrAppends)
{
    // "a" is too short to hold an extension, so it is only appended to.
    const NameCase cases[] = {
        {"level.tn3", "level.obm"},
        {"out.bin", "out.obm"},
        {"level", "level.obm"},
        {"a", "a.obm"},
        {"a.b", "a.b.obm"},
        {"dir.v2/map", "dir.v2/map.obm"},
        {"maps/E1.TN3", "maps/E1.obm"},
    };
    for (const NameCase& c : cases)
        EXPECT_EQ(ForceExtension(c.name, "obm"), c.expected) << c.name;
}

} // namespace
