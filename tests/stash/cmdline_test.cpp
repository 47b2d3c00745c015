/*
 * Checks how the argument list is read, by calling the parsing functions directly without running
 * the program.
 */
#include "cmdline.h"

#include <gtest/gtest.h>

namespace {

using Args = std::vector<std::string>;

TEST(FindOptionRules, DashOrSlashAndExactlyTheLetter)
{
    // The result is the argument's index, or 0 for not found. A longer word such as -ab, a double
    // dash and a lone dash match no letter.
    const Args args = {"stash", "game", "-a", "/l", "-L", "-ab", "--q", "-"};
    EXPECT_EQ(FindOption(args, 'a'), 2);
    EXPECT_EQ(FindOption(args, 'l'), 3);
    EXPECT_EQ(FindOption(args, 'L'), 4);
    EXPECT_EQ(FindOption(args, 'b'), 0);
    EXPECT_EQ(FindOption(args, 'q'), 0);
    EXPECT_EQ(FindOption(args, 'x'), 0);
}

TEST(FindOptionRules, SearchStartsAtTheGamePathAndNeverAtTheProgram)
{
    // Index 0 is the program's name and is skipped, which leaves 0 free to mean not found.
    EXPECT_EQ(FindOption({"-a"}, 'a'), 0);
    EXPECT_EQ(FindOption({"stash", "-l", "-l"}, 'l'), 1);
}

struct TitleCase {
    Args args;
    std::string title;
};

class TitleRule : public ::testing::TestWithParam<TitleCase> {};

TEST_P(TitleRule, EveryArgumentAfterTJoinedBySpaces)
{
    EXPECT_EQ(TitleFromArguments(GetParam().args), GetParam().title);
}

// Without -t the default title is used, but a -t at the end gives an empty one. A second -t is
// plain text.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, TitleRule,
    ::testing::Values(TitleCase{{"stash", "g", "-a"}, "Pack File"},
                      TitleCase{{"stash", "g", "-a", "-t"}, ""},
                      TitleCase{{"stash", "g", "-t", "My", "Pack", "-q"}, "My Pack -q"},
                      TitleCase{{"stash", "g", "/t", "One"}, "One"},
                      TitleCase{{"stash", "g", "-t", "A", "-t", "B"}, "A -t B"}));

TEST(MaskOption, ArgumentAfterOOrEveryFile)
{
    EXPECT_EQ(MaskFromArguments({"stash", "g", "-a", "-o", "*.TEX"}), "*.TEX");
    EXPECT_EQ(MaskFromArguments({"stash", "g", "-a", "-o"}), "*.*");
    EXPECT_EQ(MaskFromArguments({"stash", "g", "-a"}), "*.*");
}

} // namespace
