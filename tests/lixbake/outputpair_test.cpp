// The lit world and its companion are placed together or not at all: a run
// that cannot write them (a disk that fills, a folder in the table file's
// place) leaves the earlier pair as it was and no new file behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "bspfixture.h"
#include "litroom.h"
#include "lixrun.h"
#include "testcommon.h"

namespace {

class OutputPair : public ::testing::Test {
protected:
    void SetUp() override
    {
        BspFixture room;
        BuildLitRoom(room);
        room.Write(dir_.Path("room.tn2"));
    }

    std::string Path(const std::string& name) const { return dir_.Path(name); }

    void ExpectNoPendingFiles() const
    {
        EXPECT_FALSE(FileExists(Path("out.tn3.part")));
        EXPECT_FALSE(FileExists(Path("out.tb3.part")));
    }

    TempDir dir_;
};

TEST_F(OutputPair, AFullDiskKeepsTheEarlierBake)
{
    RunResult first = RunLixbake({"room.tn2", "out.tn3"}, dir_.Path(""));
    ASSERT_EQ(first.status, 0) << first.out;
    std::string table = testcommon::ReadFile(Path("out.tn3"));
    std::string records = testcommon::ReadFile(Path("out.tb3"));
    ASSERT_FALSE(records.empty());

    // Every file of the second run may hold one block (512 bytes) only, as
    // on a disk that is nearly full; past it a write fails instead of
    // ending the program with a signal.
    testcommon::RunSetup setup;
    setup.cwd = dir_.Path("");
    setup.shell = "ulimit -f 1; trap '' XFSZ";
    testcommon::ToolRun second =
        testcommon::RunTool("lixbake", {"-f2", "room.tn2", "out.tn3"}, setup);
    EXPECT_EQ(second.status, 1) << second.output;
    EXPECT_TRUE(second.output.find("(TR)AddBinaryData: file error.\n") != std::string::npos ||
                second.output.find("(TR)WriteTRIFile: could not write out.tn3.\n") !=
                    std::string::npos)
        << second.output;
    EXPECT_EQ(testcommon::ReadFile(Path("out.tn3")), table);
    EXPECT_EQ(testcommon::ReadFile(Path("out.tb3")), records);
    ExpectNoPendingFiles();
}

TEST_F(OutputPair, AFolderInTheTablesPlaceLeavesNoCompanion)
{
    ASSERT_EQ(mkdir(Path("out.tn3").c_str(), 0777), 0);
    RunResult run = RunLixbake({"room.tn2", "out.tn3"}, dir_.Path(""));
    EXPECT_EQ(run.status, 1);
    const std::string message = "(TR)WriteTRIFile: could not create out.tn3.\n";
    ASSERT_GE(run.out.size(), message.size());
    EXPECT_EQ(run.out.substr(run.out.size() - message.size()), message);
    EXPECT_FALSE(FileExists(Path("out.tb3")));
    ExpectNoPendingFiles();
}

} // namespace
