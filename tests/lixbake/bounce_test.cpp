// Bounced light: a lit floor under an unlit ceiling of its size, as far
// above it as it is wide, gives the ceiling the floor's light times the
// form factor of two parallel squares and the reflectance; a dimmer's
// bounced light stays in its maps; further passes carry light back.
#include <gtest/gtest.h>

#include <cmath>

#include "extraworld.h"

namespace {

constexpr float kSide = 512;
const Vec3 kSunColor(0.2, 0.2, 0.2);

// The form factor between two parallel squares of side a, a apart, one
// straight above the other.
double ParallelSquaresFormFactor()
{
    const double x = 1, y = 1; // the sides over the distance
    double x1 = std::sqrt(1 + x * x), y1 = std::sqrt(1 + y * y);
    return 2 / (M_PI * x * y) *
           (std::log(std::sqrt((1 + x * x) * (1 + y * y) / (1 + x * x + y * y))) +
            x * y1 * std::atan(x / y1) + y * x1 * std::atan(y / x1) - x * std::atan(x) -
            y * std::atan(y));
}

// The floor, lit by a sun overhead of group sunGroup, and the ceiling
// facing it (the sun passes its back).
struct FloorAndCeiling {
    FloorAndCeiling(int passes, float reflectance, bool dimmerSun = false)
    {
        floor = level.AddRect(Vec3(0, 0, 0), Vec3(kSide, 0, 0), Vec3(0, kSide, 0));
        ceiling = level.AddRect(
            Vec3(0, 0, kSide), Vec3(0, kSide, 0), Vec3(kSide, 0, 0), Vec3(0.01, 0.01, 0.01));
        int group = dimmerSun ? level.AddDimmer() : -1;
        level.AddSun(Vec3(0, 0, -1), kSunColor, group);
        level.world.Settings.Extras.BouncePasses = passes;
        level.world.Settings.Extras.Reflectance = reflectance;
    }
    ExtraWorld level;
    int floor = 0, ceiling = 0;
};

TEST(BouncedLight, CeilingGetsTheFormFactorsShareOfTheFloorsLight)
{
    double formFactor = ParallelSquaresFormFactor();
    ASSERT_NEAR(formFactor, 0.1998, 0.0001);
    for (float reflectance : {1.0f, 0.5f}) {
        FloorAndCeiling room(1, reflectance);
        FaceLightResult ceiling = room.level.LightOne(room.ceiling);
        double expected = 0.01 + kSunColor.x() * reflectance * formFactor;
        double got = ExtraWorld::InsideMean(ceiling.Map.Lixels).x();
        EXPECT_NEAR(got, expected, 0.1 * (expected - 0.01)) << reflectance;
        EXPECT_GT(ceiling.Statistics.Extra.BounceRays, 0);
    }
}

TEST(BouncedLight, WithoutBounceTheCeilingHasItsAmbientOnly)
{
    FloorAndCeiling room(0, 1.0f);
    FaceLightResult ceiling = room.level.LightOne(room.ceiling);
    for (const Lixel& lixel : ceiling.Map.Lixels)
        EXPECT_FLOAT_EQ(lixel.Color.x(), 0.01f);
}

TEST(BouncedLight, DimmersBouncedLightGoesIntoThatDimmersMapOnly)
{
    FloorAndCeiling room(1, 1.0f, true);
    FaceLightResult ceiling = room.level.LightOne(room.ceiling);
    // The static map keeps the ambient colour alone...
    for (const Lixel& lixel : ceiling.Map.Lixels)
        EXPECT_FLOAT_EQ(lixel.Color.x(), 0.01f);
    // ...and the dimmer, whose sun never reaches the ceiling, gets a map
    // holding the light its sun bounced off the floor.
    ASSERT_EQ(ceiling.DimmerLixels.Dimmer, std::vector<int>{0});
    EXPECT_NEAR(ExtraWorld::InsideMean(ceiling.DimmerLixels.Lixels[0]).x(),
                kSunColor.x() * ParallelSquaresFormFactor(), 0.1 * 0.04);
    // The static sun's bounce has no dimmer map.
    FloorAndCeiling plain(1, 1.0f);
    EXPECT_TRUE(plain.level.LightOne(plain.ceiling).DimmerLixels.Dimmer.empty());
}

TEST(BouncedLight, SecondPassCarriesTheCeilingsLightBackToTheFloor)
{
    FloorAndCeiling one(1, 1.0f);
    FaceLightResult floor1 = one.level.LightOne(one.floor);
    // One pass: the unlit ceiling sends nothing back, the floor keeps its
    // direct light to the bit.
    for (const Lixel& lixel : floor1.Map.Lixels)
        if (lixel.Coverage != Outside) {
            EXPECT_EQ(lixel.Color.x(), kSunColor.x());
        }
    FloorAndCeiling two(2, 1.0f);
    FaceLightResult floor2 = two.level.LightOne(two.floor);
    double back = ExtraWorld::InsideMean(floor2.Map.Lixels).x() - kSunColor.x();
    // The light twice through the form factor, give or take the patches.
    double expected = kSunColor.x() * std::pow(ParallelSquaresFormFactor(), 2);
    EXPECT_NEAR(back, expected, 0.25 * expected);
}

// A wide floor under a sun, and over it a ceiling of two faces meeting
// along x = kSeamX: a narrow one and a long one. Far floor patches are
// weak for the narrow face and strong for the long one.
TEST(BouncedLight, CoplanarNeighboursAgreeAtTheirSharedEdge)
{
    constexpr float kFloor = 8192, kHeight = 256, kSeamX = 64, kLong = 4096;
    ExtraWorld level;
    level.AddRect(Vec3(-kFloor / 2, -kFloor / 2, 0), Vec3(kFloor, 0, 0), Vec3(0, kFloor, 0));
    int narrow = level.AddRect(Vec3(0, 0, kHeight), Vec3(0, 256, 0), Vec3(kSeamX, 0, 0));
    int wide = level.AddRect(Vec3(kSeamX, 0, kHeight), Vec3(0, 256, 0), Vec3(kLong - kSeamX, 0, 0));
    level.AddSun(Vec3(0, 0, -1), kSunColor);
    level.world.Settings.Extras.BouncePasses = 1;
    level.world.Settings.Extras.Reflectance = 0.5f;
    const double step = 1.0 / level.world.Settings.LightMultiplier;
    FaceLightResult a = level.LightOne(narrow);
    FaceLightResult b = level.LightOne(wide);
    double worst = 0;
    for (float y = 8; y < 256; y += 16) {
        Vec3 edge(kSeamX, y, kHeight);
        const Lixel& left = ExtraWorld::Nearest(a.Map, edge);
        const Lixel& right = ExtraWorld::Nearest(b.Map, edge);
        ASSERT_LT(Distance(left.Position, right.Position), 16.0) << y;
        // The bounce reaches both sides.
        ASSERT_GT(left.Color.x(), 10 * step) << y;
        worst = std::fmax(worst, std::fabs(left.Color.x() - right.Color.x()));
    }
    EXPECT_LE(worst, step);
}

} // namespace
