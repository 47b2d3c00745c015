// The whole lighting pass through the built lixbake on a lit room: the
// floor's byte map and dimmer map in the binary companion, checked lixel by
// lixel against values computed here from the lights, and the printed lines.
#include <gtest/gtest.h>

#include <cmath>

#include "bspfixture.h"
#include "litroom.h"
#include "lixrun.h"

namespace {

using namespace litroom;

constexpr double kMultiplier = 512;
constexpr int kFloorSamples = kFloorLines * kFloorLines;

// World position of floor lixel (k, r): one lixel of border below 0.
double LixelX(int k) { return -16.0 + 16.0 * k; }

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
        dir_ = MakeTempDir();
        BspFixture room;
        BuildLitRoom(room);
        room.Write(dir_ + "/room.tn2");
        run_ = RunLixbake({"room.tn2"}, dir_);
        companion_ = ReadFile(dir_ + "/room.tb3");
    }
    static void TearDownTestSuite() { RemoveTempDir(dir_); }

    // Byte of lixel (k, r) of the floor's static map (record 0) or of its
    // dimmer map (record 1).
    static int StaticByte(int k, int r) { return Stored(0, k, r); }
    static int DimmerByte(int k, int r) { return Stored(kFloorSamples, k, r); }
    static int Stored(int start, int k, int r)
    {
        return static_cast<unsigned char>(companion_.at(start + r * kFloorLines + k));
    }

    static std::string dir_;
    static RunResult run_;
    static std::string companion_;
};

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
    EXPECT_EQ(DimmerByte(11, 9),
              Byte(kDimmerColor[0] * slanted, kDimmerColor[1] * slanted, kDimmerColor[2] * slanted));
    EXPECT_EQ(Lambert(kDimmerOrigin, kDimmerRange, 32, 128), 0);
    EXPECT_EQ(DimmerByte(3, 9), 1);
}

TEST_F(LitRoomTest, EveryFloorLixelIsStored)
{
    // The floor's map has no lixel outside the face: no zero byte.
    for (int i = 0; i < 2 * kFloorSamples; i++)
        EXPECT_NE(companion_[i], 0) << i;
}

}  // namespace
