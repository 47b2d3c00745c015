// The command line of the built program: help, paths and the choice of function.
#include "stashtest.h"

#include <gtest/gtest.h>

namespace {

// Printed alone when there is no argument; a help option adds HELP_REST.
const std::string HELP_HEAD = "Syntax: STASH (gamepath) (function) [options]\n"
                              "Creates/Extracts game packs from the game path specified.\n"
                              "STASH Game Pack Utility  Version 2.2\n"
                              "Use -? or -h for options list\n";

const std::string HELP_REST = "\n"
                              "Functions (must have one and only one):\n"
                              "  -a\tArchive (Create pack from gamepath)\n"
                              "  -x\tExtract (Explode pack to gamepath) NOT CURRENTLY SUPPORTED\n"
                              "  -l\tList pack contents (gamepath is pack name)\n"
                              "Options:\n"
                              "  -n\t\tNO compression for SFD and TEX files.\n"
                              "  -v\t\tDisplay & verify final pack size before packing.\n"
                              "  -t Title\tSet pack file title.  MUST be last option.\n"
                              "  -o Mask\tOnly compress files matching mask.  Def: *.*\n"
                              "  -q\t\tOperate Quietly.\n"
                              "Example:\n"
                              "  stash c:\\thornwal\\twal -a -t Thornwalde Pack\n";

class CommandLine : public ::testing::Test {
protected:
    TempDir dir;
};

// A help option wins over a function standing before it, and -? is accepted where the game path
// belongs. Asking for help still ends with status 1 and creates nothing.
TEST_F(CommandLine, HelpOptionsPrintTheWholeTextAndFail)
{
    for (const std::vector<std::string>& args : {std::vector<std::string>{"-?"},
                                                 {"game", "-h"},
                                                 {"game", "-a", "/h"},
                                                 {"game", "-x", "/?"}}) {
        const ToolRun run = RunStash(dir.Root(), args);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.output, HELP_HEAD + HELP_REST);
    }
    EXPECT_EQ(ListFiles(dir.Root()), std::vector<std::string>{});
}

TEST_F(CommandLine, NoArgumentPrintsTheFirstFourLines)
{
    const ToolRun run = RunStash(dir.Root(), {});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, HELP_HEAD);
}

// One path is empty, the other a single name of 5000 letters, longer than common systems allow.
// The run ends before the line with the full path is printed.
TEST_F(CommandLine, UnresolvablePathIsInvalid)
{
    for (const std::string& path : {std::string(""), "/" + std::string(5000, 'p')}) {
        const ToolRun run = RunStash(dir.Root(), {path, "-l"});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.output, ErrorText("Invalid path\n"));
    }
}

// The pack takes its name from what follows the last slash, backslash or colon. Here nothing
// follows, so the run stops although the path itself was accepted and printed.
TEST_F(CommandLine, PathEndingInASeparatorHasNoPackName)
{
    for (const char* path : {"game/", "game\\", "c:"}) {
        const ToolRun run = RunStash(dir.Root(), {path, "-a"});
        EXPECT_EQ(run.status, 1);
        std::string full = dir.Path(path);
        EXPECT_EQ(run.output,
                  "Full path is: " + full + "\n" + ErrorText("Unable to determine pack name."));
    }
}

// Option letters are told apart by case, so -L is no function and the run archives as if none were
// given. The pack is named after the last folder, twal, and is written to the folder the program
// runs in, not beside twal.
TEST_F(CommandLine, WithoutAFunctionItArchives)
{
    WriteFile(dir.Path("games/thornwal/twal/a.bin"), ToBytes("a"));
    // The second round replaces the pack of the first without a question.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"games/thornwal/twal"}, {"games/thornwal/twal", "-L"}}) {
        const ToolRun run = RunStash(dir.Root(), args);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.output,
                  "Full path is: " + dir.Path("games/thornwal/twal") +
                      "\nUnknown function.  Assumimng Add.\nStoring \"a.bin\"... \nNo errors.\n");
        EXPECT_EQ(EntryNames(ReadBytes(dir.Path("TWAL.OPK"))), std::vector<std::string>{"A.BIN"});
    }
}

// The folder other does not exist, so the dots must be folded in the text of the path and not
// looked up on disk. The pack name then comes from twal and not from the final dot.
TEST_F(CommandLine, DotsInTheGamePathAreFolded)
{
    WriteFile(dir.Path("twal/a.bin"), ToBytes("a"));
    const ToolRun run = RunStash(dir.Root(), {"./other/../twal/.", "-a", "-q"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "Full path is: " + dir.Path("twal") + "\nNo errors.\n");
    EXPECT_TRUE(FileExists(dir.Path("TWAL.OPK")));
}

} // namespace
