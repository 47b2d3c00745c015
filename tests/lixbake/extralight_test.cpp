// The lighting beyond direct light through the built lixbake on the lit
// room: its statistics lines appear only with the options and keys that
// use them, and its bytes and lines do not depend on the thread count.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "bspfixture.h"
#include "litroom.h"
#include "files.h"
#include "lixrun.h"
#include "tempdir.h"

namespace {

// The lit room with, when extras is set, a dimmer's sun shining in at a
// slant over the walls of the open room and a second point light with a
// radius, whose shadow of the box is soft.
void BuildRoom(BspFixture& room, bool extras)
{
    BuildLitRoom(room);
    if (!extras)
        return;
    room.AddEntity({{"classname", "thing"},
                    {"thingtype", "SUNLIGHT"},
                    {"direction", "1 2 -3"},
                    {"color", "0.1 0.1 0.08"},
                    {"intensity", "1"},
                    {"name", "dim_sun"}});
    const float origin[3] = {128, 200, 110};
    const float color[3] = {0.1f, 0.1f, 0.1f};
    FixtureKeys soft = OmniLightKeys(origin, color, 1);
    soft.push_back({"attenuation", "100 400"});
    soft.push_back({"radius", "12"});
    room.AddEntity(soft);
}

// Writes the room (with the extras or without) into dir.
void WriteRoom(const std::string& dir, bool extras)
{
    BspFixture room;
    BuildRoom(room, extras);
    room.Write(dir + "/room.tn2");
}

struct Baked {
    std::string out; // without the threads and seconds lines
    std::string tb3, tn3;
};

Baked Bake(const std::string& dir, std::vector<std::string> options, int threads)
{
    std::string runDir = dir + "/j" + std::to_string(threads);
    mkdir(runDir.c_str(), 0755);
    options.push_back("-j" + std::to_string(threads));
    options.push_back("../room.tn2");
    options.push_back("lit.tn3");
    RunResult run = RunLixbake(options, runDir);
    EXPECT_EQ(run.status, 0) << run.out;
    return {WithoutRunLines(run.out), testcommon::ReadFile(runDir + "/lit.tb3"),
            testcommon::ReadFile(runDir + "/lit.tn3")};
}

const char* const kStatisticsLines[] = {"sun lights, ", "lights with soft shadows, ",
                                        "Ambient occlusion within 64.000000, ", "bounce passes, "};

TEST(ExtraLighting, StatisticsOnlyWithTheirOptionsAndKeys)
{
    testcommon::TempDir temp;
    const std::string& dir = temp.Root();
    WriteRoom(dir, false);
    Baked without = Bake(dir, {}, 4);
    for (const char* line : kStatisticsLines)
        EXPECT_EQ(without.out.find(line), std::string::npos) << line;
    EXPECT_EQ(without.out.find("rays cast"), std::string::npos);
    WriteRoom(dir, true);
    Baked with = Bake(dir, {"-a64", "-b2"}, 4);
    EXPECT_NE(with.out.find("1 sun lights, "), std::string::npos) << with.out;
    EXPECT_NE(with.out.find("1 lights with soft shadows, "), std::string::npos) << with.out;
    EXPECT_NE(with.out.find("Ambient occlusion within 64.000000, "), std::string::npos);
    EXPECT_NE(with.out.find("2 bounce passes, "), std::string::npos) << with.out;
    // The lines follow the pass's own, in this order.
    size_t at = with.out.find("Maximum Light (RGB)");
    for (const char* line : kStatisticsLines) {
        size_t next = with.out.find(line);
        EXPECT_GT(next, at) << line;
        at = next;
    }
    EXPECT_NE(without.tb3, with.tb3);
}

class ExtraThreadsTest : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(ExtraThreadsTest, OutputDoesNotDependOnTheThreadCount)
{
    testcommon::TempDir temp;
    const std::string& dir = temp.Root();
    WriteRoom(dir, true);
    Baked one = Bake(dir, GetParam(), 1);
    ASSERT_FALSE(one.tb3.empty());
    for (int threads : {4, 16}) {
        Baked many = Bake(dir, GetParam(), threads);
        EXPECT_EQ(many.out, one.out) << threads;
        EXPECT_TRUE(many.tb3 == one.tb3) << threads;
        EXPECT_TRUE(many.tn3 == one.tn3) << threads;
    }
}

INSTANTIATE_TEST_SUITE_P(Options, ExtraThreadsTest,
                         ::testing::Values(std::vector<std::string>{},
                                           std::vector<std::string>{"-a64"},
                                           std::vector<std::string>{"-b1"},
                                           std::vector<std::string>{"-a48", "-b2", "-r0.7", "-o2"},
                                           std::vector<std::string>{"-b1", "-m"}));

} // namespace
