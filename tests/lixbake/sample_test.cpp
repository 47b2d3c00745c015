// The bundled sample level is the room built by the fixture; it is rewritten
// with LIXBAKE_WRITE_SAMPLE=1 when the room changes.
#include <gtest/gtest.h>

#include <cstdlib>

#include "bspfixture.h"
#include "lixrun.h"
#include "tempdir.h"

namespace {

const std::string kSamplePath = PROJECT_ROOT_DIR "/examples/sample.tn2";

// Compares the files byte for byte, so a change to the fixture or to its writer shows up here.
TEST(SampleLevel, MatchesTheFixtureRoom)
{
    BspFixture room;
    BuildSampleRoom(room);
    // Any value of the variable counts, even an empty one. The sample is rewritten before the
    // comparison, so such a run compares the new file with itself.
    if (std::getenv("LIXBAKE_WRITE_SAMPLE"))
        room.Write(kSamplePath);
    testcommon::TempDir temp;
    const std::string dir = temp.Root();
    room.Write(dir + "/room.tn2");
    EXPECT_EQ(ReadFile(dir + "/room.tn2"), ReadFile(kSamplePath));
}

TEST(SampleLevel, RunPrintsItsStatistics)
{
    testcommon::TempDir temp;
    const std::string dir = temp.Root();
    RunResult run = RunLixbake({kSamplePath, dir + "/sample.tn3"}, dir);
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("2 Textures\n24 Vertices\n6 Planes\n12 Triangles\n6 Bsp Nodes\n"
                           "3 Lights\n\n"),
              std::string::npos)
        << run.out;
    // The 12 triangles pair up into one face for each of the 6 planes.
    EXPECT_NE(run.out.find("6 faces after merging\n"), std::string::npos) << run.out;
}

} // namespace
