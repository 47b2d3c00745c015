// The BSP file is written beside its final name and put in place only when
// complete: a run that fails at any point, the write itself included,
// leaves an earlier file as it was and no partial one.
#include "bspcheck.h"
#include "bsprun.h"
#include "tn1fixture.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

const std::string kEarlier = "an earlier BSP file\n";

// Files written past this fail as on a full disk (the shell's limit is in
// 512-byte blocks); the BSP file of FloorQuad is larger.
const char* const kWriteLimit = "trap '' XFSZ; ulimit -f 1";

TEST(Output, AFailedWriteLeavesTheEarlierFileAndNoPartialOne)
{
    TempDir dir;
    WriteFile(dir.Path("out.tn2"), kEarlier);
    const std::string level = Tn1Text({FloorQuad(64, 0)});
    ToolRun run = CompileIn(dir, "level.tn1", level, {"level", "out"}, {.shell = kWriteLimit});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(FirstLineAfterBanner(run.output), "(TR)WriteTRIFile: could not write out.tn2.");
    EXPECT_EQ(ReadFile(dir.Path("out.tn2")), kEarlier);
    EXPECT_EQ(dir.Files(), (std::vector<std::string>{"level.tn1", "out.tn2"}));

    ToolRun free = CompileIn(dir, "level.tn1", level, {"level", "out"});
    ASSERT_EQ(free.status, 0) << free.output;
    EXPECT_GT(ReadFile(dir.Path("out.tn2")).size(), 512u);
    EXPECT_TRUE(CheckBsp(ReadBspFile(dir.Path("out.tn2")), 0.01).empty());
    EXPECT_EQ(dir.Files(), (std::vector<std::string>{"level.tn1", "out.tn2"}));
}

TEST(Output, FailuresBeforeTheWriteLeaveTheEarlierFile)
{
    Tn1Mesh noVertices = FloorQuad(64, 0);
    noVertices.omitTable = "vertices";
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"a faulty world", Tn1Text({noVertices}), {"level", "out"}},
        {"no triangle", Tn1Text({}), {"level", "out"}},
        {"past the growth limit", Tn1Text({RandomTriangles(60, 7, 1000)}), {"level", "out"}},
        {"no input", "", {"absent", "out"}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        WriteFile(dir.Path("out.tn2"), kEarlier);
        ToolRun run = CompileIn(dir, "level.tn1", c.text, c.args);
        EXPECT_EQ(run.status, 1) << c.what;
        EXPECT_EQ(ReadFile(dir.Path("out.tn2")), kEarlier) << c.what;
        EXPECT_EQ(dir.Files(), (std::vector<std::string>{"level.tn1", "out.tn2"})) << c.what;
    }
}

TEST(Output, AFolderInTheOutputsPlaceStopsTheRunBeforeItsWork)
{
    TempDir dir;
    std::filesystem::create_directory(dir.Path("out.tn2"));
    ToolRun run = CompileIn(dir, "level.tn1", Tn1Text({FloorQuad(64, 0)}), {"level", "out"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(FirstLineAfterBanner(run.output), "WriteBspFile: Unable to create out.tn2.");
    EXPECT_EQ(ListFiles(dir.Path("out.tn2")), std::vector<std::string>());
    EXPECT_EQ(dir.Files(), (std::vector<std::string>{"level.tn1", "out.tn2"}));
}

} // namespace
