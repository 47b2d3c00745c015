// bspbuild's command line: the answers to --help and --version, the growth
// limit option, and the refusal to write over its own input.
#include "bsprun.h"
#include "tn1fixture.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Used in two ways: the help answer must begin with this line, while a bad option only has to show
// it somewhere in its output, or nowhere.
const std::string kUsageFirstLine = "Usage: bspbuild [-t times] infile [outfile]\n";

TEST(Cli, HelpAndVersionAnswerAloneAndExitZero)
{
    const std::string version = std::string("bspbuild ") + TOOLCHAIN_VERSION + "\n";
    struct Case {
        const char* args;
        bool help;
    };
    const Case cases[] = {
        {"--help", true},     {"-t 4 --help", true},     {"--help level", true},
        {"--version", false}, {"-t 4 --version", false}, {"--version level out", false},
    };
    for (const Case& c : cases) {
        TempDir dir;
        // A real level lies in the folder, so arguments such as "--help level" name something that
        // could be built; the file listing at the end of the case then shows that nothing was.
        WriteFile(dir.Path("level.tn1"), CrLfText(Tn1Text({FloorQuad(64, 0)})));
        ToolRun run = RunTool("bspbuild", Words(c.args), {.cwd = dir.Root()});
        EXPECT_EQ(run.status, 0) << c.args;
        if (c.help) {
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test: no banner may come before the usage text.
            EXPECT_EQ(run.output.rfind(kUsageFirstLine, 0), 0u) << c.args;
            EXPECT_NE(run.output.find("\t--version"), std::string::npos) << run.output;
        } else {
            EXPECT_EQ(run.output, version) << c.args;
        }
        EXPECT_EQ(dir.Files(), std::vector<std::string>{"level.tn1"}) << c.args;
    }
}

TEST(Cli, BadOptionsStopWithOneLine)
{
    struct Case {
        const char* args;
        const char* message;
        // Whether the usage text must appear too: the cases expect it for an unknown option, but
        // not for a missing or bad -t value.
        bool usage;
    };
    const Case cases[] = {
        {"-x level", "bspbuild: unknown option \"-x\".", true},
        {"--t level", "bspbuild: unknown option \"--t\".", true},
        {"-t", "bspbuild: -t needs a value.", false},
        {"-t 0 level", "bspbuild: -t needs a whole number from 1 to 1000, not \"0\".", false},
        {"-t 1001 level", "bspbuild: -t needs a whole number from 1 to 1000, not \"1001\".", false},
        {"-t 2x level", "bspbuild: -t needs a whole number from 1 to 1000, not \"2x\".", false},
        {"-t -3 level", "bspbuild: -t needs a whole number from 1 to 1000, not \"-3\".", false},
    };
    for (const Case& c : cases) {
        // The folder stays empty, so the option's message has to be the last line even though the
        // named level does not exist.
        TempDir dir;
        ToolRun run = RunTool("bspbuild", Words(c.args), {.cwd = dir.Root()});
        EXPECT_EQ(run.status, 1) << c.args;
        EXPECT_EQ(run.output.rfind(BspBanner(), 0), 0u) << c.args;
        const std::string last = std::string(c.message) + "\n";
        // Guards the subtraction below: with output shorter than the message the unsigned
        // difference would wrap and substr would throw.
        ASSERT_GE(run.output.size(), last.size()) << c.args;
        EXPECT_EQ(run.output.substr(run.output.size() - last.size()), last) << c.args;
        EXPECT_EQ(run.output.find(kUsageFirstLine) != std::string::npos, c.usage) << c.args;
    }
}

TEST(Cli, AnOutputThatIsTheInputIsRefused)
{
    // Each pair holds the arguments and the output name as the message must repeat it, so
    // "./level.tn1" keeps its "./".
    const char* cases[][2] = {
        {"level.tn1 level.tn1", "level.tn1"},
        {"level.tn1 ./level.tn1", "./level.tn1"},
        {"level level.tn1", "level.tn1"},
        {"level.tn1 twin.tn1", "twin.tn1"}, // a link to the input
        {"level.tn1 hard.tn1", "hard.tn1"}, // a second name of the input
    };
    for (const auto& [args, output] : cases) {
        TempDir dir;
        const std::string text = CrLfText(Tn1Text({FloorQuad(64, 0)}));
        WriteFile(dir.Path("level.tn1"), text);
        // A relative link target is resolved from the link's own folder, so the bare name is
        // enough here, while the hard link needs the full path.
        std::filesystem::create_symlink("level.tn1", dir.Path("twin.tn1"));
        std::filesystem::create_hard_link(dir.Path("level.tn1"), dir.Path("hard.tn1"));
        ToolRun run = RunTool("bspbuild", Words(args), {.cwd = dir.Root()});
        EXPECT_EQ(run.status, 1) << args;
        EXPECT_EQ(FirstLineAfterBanner(run.output),
                  std::string("RunBspBuild: output ") + output + " is the input file level.tn1.")
            << args;
        EXPECT_EQ(ReadFile(dir.Path("level.tn1")), text) << args;
        EXPECT_EQ(dir.Files(), (std::vector<std::string>{"hard.tn1", "level.tn1", "twin.tn1"}))
            << args;
    }
}

} // namespace
