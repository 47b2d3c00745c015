// Sun lights: the Lambert cosine of the sun's direction and no falloff,
// shadows from any face of the level between the lixel and the sun, the
// dimmer a sun belongs to, and the sun entity read from a BSP file.
#include <gtest/gtest.h>

#include <cmath>

#include "bspfixture.h"
#include "extraworld.h"
#include "files.h"
#include "lixrun.h"
#include "tempdir.h"

namespace {

const Vec3 kGrey(0.2, 0.2, 0.2);

// A floor 256 x 256 facing up at height 0.
int AddFloor(ExtraWorld& level)
{
    return level.AddRect(Vec3(0, 0, 0), Vec3(256, 0, 0), Vec3(0, 256, 0));
}

TEST(SunLight, SixtyDegreesFromOverheadGivesHalfTheLight)
{
    const double angle = 60.0 * M_PI / 180.0;
    struct Case {
        Vec3 direction;
        double share;
    } cases[] = {
        {Vec3(0, 0, -1), 1.0},
        {Vec3(std::sin(angle), 0, -std::cos(angle)), 0.5},
        {Vec3(0, -std::sin(angle), -std::cos(angle)), 0.5},
        {Vec3(0, 0, 1), 0.0}, // from below the floor
    };
    for (const Case& c : cases) {
        ExtraWorld level;
        int floor = AddFloor(level);
        level.AddSun(c.direction, kGrey);
        FaceLightResult result = level.LightOne(floor);
        // No range and no attenuation: every lixel gets the same light.
        for (const Lixel& lixel : result.Map.Lixels)
            EXPECT_NEAR(lixel.Color.x(), 0.2 * c.share, 1e-6) << c.share;
    }
}

TEST(SunLight, RoofBlocksTheSunUnderIt)
{
    ExtraWorld level;
    int floor = AddFloor(level);
    // A roof 128 units across, 100 units up, facing the sun; one far above
    // the level's other faces shadows as well as a near one.
    level.AddRect(Vec3(64, 64, 100), Vec3(128, 0, 0), Vec3(0, 128, 0));
    level.AddRect(Vec3(-64, -64, 5000), Vec3(64, 0, 0), Vec3(0, 64, 0));
    level.AddSun(Vec3(0, 0, -1), kGrey);
    FaceLightResult result = level.LightOne(floor);
    EXPECT_EQ(ExtraWorld::Nearest(result.Map, Vec3(128, 128, 0)).Color.x(), 0.0f);
    EXPECT_EQ(ExtraWorld::Nearest(result.Map, Vec3(72, 72, 0)).Color.x(), 0.0f);
    EXPECT_FLOAT_EQ(ExtraWorld::Nearest(result.Map, Vec3(16, 16, 0)).Color.x(), 0.2f);
    EXPECT_FLOAT_EQ(ExtraWorld::Nearest(result.Map, Vec3(224, 224, 0)).Color.x(), 0.2f);
    EXPECT_EQ(ExtraWorld::Nearest(result.Map, Vec3(0, 0, 0)).Color.x(), 0.0f); // under the far one
    EXPECT_GT(result.Statistics.Extra.SunRays, 0);
}

TEST(SunLight, SunWithADimmerNameLightsOnlyThatDimmersMap)
{
    ExtraWorld level;
    int floor = level.AddRect(Vec3(0, 0, 0), Vec3(128, 0, 0), Vec3(0, 128, 0), Vec3(0.01, 0, 0));
    int dimmer = level.AddDimmer();
    level.AddDimmer();
    level.AddSun(Vec3(0, 0, -1), kGrey, dimmer);
    FaceLightResult result = level.LightOne(floor);
    ASSERT_EQ(result.DimmerLixels.Dimmer, std::vector<int>{dimmer});
    for (const Lixel& lixel : result.Map.Lixels)
        EXPECT_FLOAT_EQ(lixel.Color.x(), 0.01f);
    EXPECT_FLOAT_EQ(ExtraWorld::InsideMean(result.DimmerLixels.Lixels[0]).x(), 0.2f);
}

// The sun entity through the built lixbake: a floor square of 64 lit by a
// sun straight down stores the sun's colour, and the statistics line
// counts its rays.
TEST(SunLight, SunEntityIsReadAndReported)
{
    testcommon::TempDir temp;
    const std::string& dir = temp.Root();
    BspFixture floor;
    AddFloorSquare(floor);
    floor.AddEntity({{"classname", "thing"},
                     {"thingtype", "SUNLIGHT"},
                     {"direction", "0 0 -2"},
                     {"color", "0.25 0 0"},
                     {"intensity", "1"}});
    floor.Write(dir + "/sun.tn2");
    RunResult run = RunLixbake({"sun.tn2"}, dir);
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("1 Lights\n"), std::string::npos) << run.out;
    // 6 x 6 lixels, none shadowed: one ray each.
    EXPECT_NE(run.out.find("1 sun lights, 36 shadow rays cast.\n"), std::string::npos) << run.out;
    std::string companion = testcommon::ReadFile(dir + "/sun.tb3");
    ASSERT_GE(companion.size(), 36u);
    for (int i = 0; i < 36; i++)
        EXPECT_EQ(static_cast<unsigned char>(companion[i]), 128) << i; // 0.25 x 512
}

TEST(SunLight, SunWithoutAUsableDirectionIsRefused)
{
    struct Case {
        const char* direction; // null: no key
        const char* line;
    } cases[] = {
        {nullptr, "ReadLight: sun light has no \"direction\".\n"},
        {"0 0 0", "ReadLight: sun light has an unusable \"direction\".\n"},
    };
    for (const Case& c : cases) {
        testcommon::TempDir temp;
        const std::string& dir = temp.Root();
        BspFixture floor;
        AddFloorSquare(floor);
        FixtureKeys keys = {{"classname", "thing"}, {"thingtype", "SUNLIGHT"}, {"color", "1 1 1"}};
        if (c.direction)
            keys.push_back({"direction", c.direction});
        floor.AddEntity(keys);
        floor.Write(dir + "/sun.tn2");
        RunResult run = RunLixbake({"sun.tn2"}, dir);
        EXPECT_EQ(run.status, 1) << run.out;
        EXPECT_NE(run.out.find(c.line), std::string::npos) << run.out;
    }
}

} // namespace
