/*
 * Checks the string rules for stash paths: resolving a path to a full one, deriving pack names and
 * candidate file names from it, matching file masks, and accepting or splitting the names of
 * entries. The checks compare returned strings and flags, and the paths they use need not exist on
 * disk. Only the full path checks depend on the environment, because relative results are expected
 * to start with the working directory. The mask and entry name rules are tables of cases fed to
 * one parameterised body each.
 */
#include "paths.h"

#include <gtest/gtest.h>

#include <climits>
#include <unistd.h>

namespace {

// A failed getcwd gives an empty string, so the relative path expectations fail by comparison
// instead of reading an unset buffer.
std::string Cwd()
{
    char buffer[PATH_MAX];
    return getcwd(buffer, sizeof buffer) ? buffer : "";
}

TEST(FullPathRules, ResolvesWithoutTheFileExisting)
{
    const std::string cwd = Cwd();
    EXPECT_EQ(FullPath("/games/thornwal/twal"), "/games/thornwal/twal");
    EXPECT_EQ(FullPath("no/such/twal"), cwd + "/no/such/twal");
    EXPECT_EQ(FullPath("a/./b//c"), cwd + "/a/b/c");
    EXPECT_EQ(FullPath("/x/y/../z"), "/x/z");
    EXPECT_EQ(FullPath("/x/y/."), "/x/y");
    EXPECT_EQ(FullPath("/.."), "/");
    // A trailing slash survives resolution, whereas a trailing "/." in the case above is removed
    // together with its slash.
    EXPECT_EQ(FullPath("twal/"), cwd + "/twal/");
}

TEST(FullPathRules, EmptyOrOverlongPathsCannotBeResolved)
{
    EXPECT_EQ(FullPath(""), "");
    // The leading slash counts towards the limit: this input has MAX_FULL_PATH + 1 characters and
    // yields an empty string, while the next has exactly MAX_FULL_PATH and is accepted.
    EXPECT_EQ(FullPath("/" + std::string(MAX_FULL_PATH, 'a')), "");
    EXPECT_EQ(FullPath("/" + std::string(MAX_FULL_PATH - 1, 'a')).size(),
              static_cast<size_t>(MAX_FULL_PATH));
}

TEST(PackNames, TextAfterTheLastSeparator)
{
    EXPECT_EQ(PackNameOf("/games/thornwal/twal"), "twal");
    EXPECT_EQ(PackNameOf("c:\\games\\thornwal\\twal"), "twal");
    EXPECT_EQ(PackNameOf("c:twal"), "twal");
    EXPECT_EQ(PackNameOf("twal"), "twal");
    // Slash, backslash and colon all end the part before the name, so a path that finishes with
    // one of them has an empty pack name.
    EXPECT_EQ(PackNameOf("/games/twal/"), "");
    EXPECT_EQ(PackNameOf("/games/x:"), "");
    EXPECT_EQ(PackNameOf("/games/x\\"), "");
    EXPECT_EQ(PackFileNameOf("twal"), "TWAL.OPK");
    // The extension is appended, not substituted: the dot in "My-Pack.v2" does not start an
    // extension to replace.
    EXPECT_EQ(PackFileNameOf("My-Pack.v2"), "MY-PACK.V2.OPK");
}

TEST(PackFileLookup, TypedNameFirstThenUpperCasePackNameThenLowerCaseExtension)
{
    EXPECT_EQ(PackFileCandidates("/Games/twal"),
              (std::vector<std::string>{
                  "/Games/twal.OPK", "/Games/TWAL.OPK", "/Games/twal.opk", "/Games/TWAL.opk"}));
    // A name typed in upper case makes the typed and upper-case forms equal, so the four
    // candidates shrink to two without repeats.
    EXPECT_EQ(PackFileCandidates("/Games/TWAL"),
              (std::vector<std::string>{"/Games/TWAL.OPK", "/Games/TWAL.opk"}));
    // Only the pack name changes case, whatever separator ends the part before it.
    EXPECT_EQ(PackFileCandidates("/g/c:\\Sub\\twal")[1], "/g/c:\\Sub\\TWAL.OPK");
}

struct MaskCase {
    const char* mask;
    const char* name;
    bool matches;
};

class MaskMatching : public ::testing::TestWithParam<MaskCase> {};

TEST_P(MaskMatching, MatchesLikeTheOriginalPlatform)
{
    const MaskCase& c = GetParam();
    EXPECT_EQ(MaskMatches(c.mask, c.name), c.matches) << c.mask << " vs " << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Paths, MaskMatching,
    ::testing::Values(MaskCase{"*.*", "a.tex", true}, MaskCase{"*.*", "README", true},
                      MaskCase{"*.*", ".hidden", true}, MaskCase{"*.*", "a.b.c", true},
                      MaskCase{"*", "README", true}, MaskCase{"*.TEX", "wall.tex", true},
                      MaskCase{"*.TEX", "wall.TeX", true}, MaskCase{"*.TEX", "wall.sfd", false},
                      MaskCase{"*.TEX", "wall.tex.bak", false}, MaskCase{"*.TEX", "tex", false},
                      MaskCase{"w?ll.*", "WALL.SFD", true}, MaskCase{"w?ll.*", "wll.sfd", false},
                      MaskCase{"map*.obm", "map12.obm", true},
                      MaskCase{"map*.obm", "amap.obm", false}, MaskCase{"a*b*c", "aXXbYYbZc", true},
                      MaskCase{"a*b*c", "aXXcYYb", false}, MaskCase{"notes.*", "notes", true},
                      MaskCase{"notes.*", "notesx", false}, MaskCase{"", "a", false},
                      MaskCase{"???", "abc", true}, MaskCase{"???", "ab", false}));

TEST(CompressibleNames, OnlySfdAndTexInAnyCase)
{
    EXPECT_TRUE(IsCompressibleName("a.sfd"));
    EXPECT_TRUE(IsCompressibleName("A.SFD"));
    EXPECT_TRUE(IsCompressibleName("wall.Tex"));
    EXPECT_TRUE(IsCompressibleName("x.obm.tex"));
    EXPECT_FALSE(IsCompressibleName("a.tex.bak"));
    EXPECT_FALSE(IsCompressibleName("sfd"));
    EXPECT_FALSE(IsCompressibleName("a.sfdx"));
    EXPECT_FALSE(IsCompressibleName("a."));
}

struct NameCase {
    const char* name;
    bool safe;
};

class EntryNameSafety : public ::testing::TestWithParam<NameCase> {};

TEST_P(EntryNameSafety, StaysInsideTheTarget)
{
    EXPECT_EQ(EntryNameIsSafe(GetParam().name), GetParam().safe) << GetParam().name;
}

// Names are judged by component: ".." is refused wherever it stands alone between separators,
// while "..." and "A..B" pass. Empty components from leading, doubled or trailing separators are
// refused, and so is a drive prefix.
INSTANTIATE_TEST_SUITE_P(
    Paths, EntryNameSafety,
    ::testing::Values(NameCase{"A.BIN", true}, NameCase{"MAPS\\E1\\A.OBM", true},
                      NameCase{"...", true}, NameCase{"A..B\\C", true}, NameCase{"", false},
                      NameCase{"\\ABS", false}, NameCase{"/ABS", false}, NameCase{"C:\\X", false},
                      NameCase{"c:X", false}, NameCase{"..\\EVIL", false},
                      NameCase{"A\\..\\..\\B", false}, NameCase{"A/../B", false},
                      NameCase{"A\\\\B", false}, NameCase{"A\\", false}, NameCase{"..", false}));

TEST(EntryNameSplit, SplitsAtBothSeparators)
{
    EXPECT_EQ(EntryNameParts("MAPS\\E1\\A.OBM"), (std::vector<std::string>{"MAPS", "E1", "A.OBM"}));
    EXPECT_EQ(EntryNameParts("A/B"), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(EntryNameParts("A"), (std::vector<std::string>{"A"}));
    EXPECT_EQ(UpperCase("maps\\e1\\a.obm"), "MAPS\\E1\\A.OBM");
}

} // namespace
