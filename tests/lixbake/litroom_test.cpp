// The whole lighting pass through the built lixbake on a lit room: the
// floor's byte map and dimmer map in the binary companion, checked lixel by
// lixel against values computed here from the lights, and the printed lines.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>

#include "bspfixture.h"
#include "litroom.h"
#include "lixrun.h"
#include "tempdir.h"

namespace {

using namespace litroom;

constexpr double kMultiplier = 512;
constexpr int kFloorSamples = kFloorLines * kFloorLines;

// World position of floor lixel (k, r): one lixel of border below 0.
double LixelX(int k)
{
    return -16.0 + 16.0 * k;
}

// The stored byte of a colour: clamped to 240 / 512 per component, its
// length times 512, between 1 and 255.
int Byte(double r, double g, double b)
{
    double limit = 240 / kMultiplier;
    r = std::fmin(r, limit);
    g = std::fmin(g, limit);
    b = std::fmin(b, limit);
    double v = std::sqrt(r * r + g * g + b * b) * kMultiplier;
    return v > 255 ? 255 : (v < 1 ? 1 : static_cast<int>(std::floor(v)));
}

// Lambert cosine at floor point (x, y) for a light at origin within range,
// 0 beyond it.
double Lambert(const float origin[3], float range, double x, double y)
{
    double dx = origin[0] - x, dy = origin[1] - y, dz = origin[2];
    double distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    return distance > range ? 0 : dz / distance;
}

class LitRoomTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        temp_ = new testcommon::TempDir;
        dir_ = temp_->Root();
        BspFixture room;
        BuildLitRoom(room);
        room.Write(dir_ + "/room.tn2");
        run_ = RunLixbake({"room.tn2"}, dir_);
        companion_ = ReadFile(dir_ + "/room.tb3");
    }
    static void TearDownTestSuite()
    {
        delete temp_;
        temp_ = nullptr;
    }

    // Byte of lixel (k, r) of the floor's static map (record 0) or of its
    // dimmer map (record 1).
    static int StaticByte(int k, int r) { return Stored(0, k, r); }
    static int DimmerByte(int k, int r) { return Stored(kFloorSamples, k, r); }
    static int Stored(int start, int k, int r)
    {
        return static_cast<unsigned char>(companion_.at(start + r * kFloorLines + k));
    }

    static testcommon::TempDir* temp_;
    static std::string dir_;
    static RunResult run_;
    static std::string companion_;
};

testcommon::TempDir* LitRoomTest::temp_ = nullptr;
std::string LitRoomTest::dir_;
RunResult LitRoomTest::run_;
std::string LitRoomTest::companion_;

TEST_F(LitRoomTest, RunPrintsThePassAndItsStatistics)
{
    ASSERT_EQ(run_.status, 0) << run_.out;
    EXPECT_NE(run_.out.find("11 faces after merging\nLighting Progress...\n"
                            "10 % 20 % 30 % 40 % 50 % 60 % 70 % 80 % 90 % \n"
                            "324 max samples\n"
                            "11/11 faces lit.  Faces after splitting = 11\n"),
              std::string::npos)
        << run_.out;
    EXPECT_NE(run_.out.find("KB final Ostrane light map size.\n\nMinimum Light (RGB) ("),
              std::string::npos);
    EXPECT_EQ(run_.out.find("Collapsed"), std::string::npos);
}

TEST_F(LitRoomTest, FloorIsLitByThePointLightWhereTheBoxDoesNotShadowIt)
{
    // (32, 128): lit by the point light; outside the spot's cone.
    double lit = Lambert(kOmniOrigin, kOmniRange, 32, 128);
    ASSERT_GT(lit, 0.9);
    EXPECT_EQ(StaticByte(3, 9), Byte(kAmbient + kOmniColor[0] * lit, kAmbient + kOmniColor[1] * lit,
                                     kAmbient + kOmniColor[2] * lit));
    // (160, 128): the box lies between it and the point light.
    ASSERT_GT(Lambert(kOmniOrigin, kOmniRange, 160, 128), 0);
    EXPECT_EQ(StaticByte(11, 9), Byte(kAmbient, kAmbient, kAmbient));
    EXPECT_EQ(StaticByte(11, 9), 44);
}

TEST_F(LitRoomTest, SpotLightsItsConeOnly)
{
    // Under the spot at (208, 208) and 16 units off the axis: inside the
    // cone of 20 degrees each side; at 48 units (25.6 degrees): outside.
    for (int k : {14, 15, 16}) {
        double lambert = Lambert(kSpotOrigin, kSpotRange, LixelX(k), 208);
        EXPECT_EQ(StaticByte(k, 14),
                  Byte(kAmbient + kSpotColor[0] * lambert, kAmbient + kSpotColor[1] * lambert,
                       kAmbient + kSpotColor[2] * lambert))
            << k;
    }
    EXPECT_EQ(StaticByte(14, 14), 137);
    EXPECT_EQ(LixelX(17), 256);
    EXPECT_EQ(StaticByte(17, 14), Byte(kAmbient, kAmbient, kAmbient));
}

TEST_F(LitRoomTest, DimmerMapHoldsTheDimmerLightAlone)
{
    ASSERT_GE(companion_.size(), size_t(2 * kFloorSamples));
    // Straight under the dimmer light, slanted, and beyond its range.
    EXPECT_EQ(DimmerByte(14, 5), Byte(0.1, 0.1, 0.1));
    EXPECT_EQ(DimmerByte(14, 5), 88);
    double slanted = Lambert(kDimmerOrigin, kDimmerRange, 160, 128);
    EXPECT_EQ(DimmerByte(11, 9), Byte(kDimmerColor[0] * slanted, kDimmerColor[1] * slanted,
                                      kDimmerColor[2] * slanted));
    EXPECT_EQ(Lambert(kDimmerOrigin, kDimmerRange, 32, 128), 0);
    EXPECT_EQ(DimmerByte(3, 9), 1);
}

TEST_F(LitRoomTest, EveryFloorLixelIsStoredNonZero)
{
    // The floor's map has no lixel outside the face: no zero byte.
    for (int i = 0; i < 2 * kFloorSamples; i++)
        EXPECT_NE(companion_[i], 0) << i;
}

// ---------------------------------------------------------------------------
// The same bytes and lines for every thread count

struct Baked {
    std::string out; // standard output without the threads and seconds lines
    std::string tb3;
    std::string tn3;
};

// Runs in a directory of its own, so that every run writes the same names.
Baked Bake(const std::string& dir, const std::string& input, std::vector<std::string> options,
           int threads)
{
    std::string runDir = dir + "/j" + std::to_string(threads);
    mkdir(runDir.c_str(), 0755);
    options.push_back("-j" + std::to_string(threads));
    options.push_back("../" + input);
    options.push_back("lit.tn3");
    RunResult run = RunLixbake(options, runDir);
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("Using " + std::to_string(threads) + " threads.\n"), std::string::npos);
    return {WithoutRunLines(run.out), ReadFile(runDir + "/lit.tb3"), ReadFile(runDir + "/lit.tn3")};
}

struct Variation {
    const char* name;
    std::vector<std::string> options;
    bool sliver;
};

class ThreadCountTest : public ::testing::TestWithParam<Variation> {};

TEST_P(ThreadCountTest, OutputDoesNotDependOnTheThreadCount)
{
    const Variation& v = GetParam();
    testcommon::TempDir temp;
    const std::string dir = temp.Root();
    BspFixture room;
    BuildLitRoom(room, v.sliver);
    room.Write(dir + "/room.tn2");
    Baked one = Bake(dir, "room.tn2", v.options, 1);
    ASSERT_FALSE(one.tb3.empty());
    EXPECT_NE(one.out.find("faces lit."), std::string::npos) << one.out;
    for (int threads : {2, 4, 16}) {
        Baked many = Bake(dir, "room.tn2", v.options, threads);
        EXPECT_EQ(many.out, one.out) << threads;
        EXPECT_TRUE(many.tb3 == one.tb3) << threads;
        EXPECT_TRUE(many.tn3 == one.tn3) << threads;
    }
}

INSTANTIATE_TEST_SUITE_P(
    LitRoom, ThreadCountTest,
    ::testing::Values(Variation{"plain", {}, false}, Variation{"oversampled", {"-o2"}, false},
                      Variation{"smoothed", {"-s1.5"}, false},
                      Variation{"interpolated", {"-i"}, false}, Variation{"meat", {"-m"}, false},
                      Variation{"split", {"-l60", "-L100"}, false},
                      Variation{"backshadows", {"-c"}, true}, Variation{"collapsed", {}, true}),
    [](const ::testing::TestParamInfo<Variation>& info) { return std::string(info.param.name); });

TEST(LitRoomCollapsed, NineMessagesThenTheClosingLine)
{
    testcommon::TempDir temp;
    const std::string dir = temp.Root();
    BspFixture room;
    BuildLitRoom(room, true);
    room.Write(dir + "/room.tn2");
    RunResult run = RunLixbake({"-j4", "room.tn2"}, dir);
    EXPECT_EQ(run.status, 0) << run.out;
    size_t count = 0;
    for (size_t at = run.out.find("Collapsed Face Near ("); at != std::string::npos;
         at = run.out.find("Collapsed Face Near (", at + 1))
        count++;
    EXPECT_EQ(count, 9u) << run.out;
    EXPECT_NE(
        run.out.find("Collapsed Face Near (40.000000 40.000000 30.000000)\n"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("No more \"Collapsed Face Near\" messages will be printed\n"),
              std::string::npos);
}

// A floor square 800000 units across at the standard scale would need a
// grid of 50002 x 50002 lixels, more than a lixel count holds: the run
// stops with the allocation line, on one thread or many.
TEST(LitRoomTooLarge, FaceBeyondAnyGridStopsWithTheAllocationLine)
{
    testcommon::TempDir temp;
    const std::string dir = temp.Root();
    BspFixture floor;
    AddFloorSquare(floor);
    for (FixtureVertex& v : floor.vertices) {
        v.x *= 12500;
        v.y *= 12500;
        v.tu *= 12500;
        v.tv *= 12500;
    }
    floor.Write(dir + "/huge.tn2");
    for (const char* threads : {"-j1", "-j4"}) {
        RunResult run = RunLixbake({threads, "huge.tn2"}, dir);
        EXPECT_EQ(run.status, 1) << threads << run.out;
        const std::string line = "Lighting Progress...\nSafeMalloc: Unable to allocate memory.\n";
        ASSERT_GE(run.out.size(), line.size()) << threads;
        EXPECT_EQ(run.out.substr(run.out.size() - line.size()), line) << threads << run.out;
    }
}

} // namespace
