// Ambient occlusion: the ambient light of an inside corner is cut by the
// wall beside it, an open floor keeps exactly what it has without
// occlusion, and the share at the foot of a wall is half the hemisphere.
#include <gtest/gtest.h>

#include "extraworld.h"
#include "occlusion.h"

namespace {

const Vec3 kAmbient(0.1, 0.1, 0.1);
constexpr float kDistance = 64;

// A floor 256 x 256 with a wall standing on its edge x = 0, facing +x.
struct Corner {
    explicit Corner(float distance)
    {
        floor = level.AddRect(Vec3(0, 0, 0), Vec3(256, 0, 0), Vec3(0, 256, 0), kAmbient);
        level.AddRect(Vec3(0, 0, 0), Vec3(0, 256, 0), Vec3(0, 0, 128));
        level.world.Settings.Extras.OcclusionDistance = distance;
    }
    ExtraWorld level;
    int floor = 0;
};

// The floor's ambient light at y = 128, from the wall outwards.
float AmbientAt(const FaceLightResult& result, float x)
{
    return ExtraWorld::Nearest(result.Map, Vec3(x, 128, 0)).Color.x();
}

TEST(AmbientOcclusion, InsideCornerGetsLessThanOpenFloor)
{
    Corner corner(kDistance);
    FaceLightResult result = corner.level.LightOne(corner.floor);
    Corner plain(0);
    FaceLightResult without = plain.level.LightOne(plain.floor);
    // At the wall's foot half the directions meet the wall; farther out
    // fewer, and beyond the distance none.
    EXPECT_NEAR(AmbientAt(result, 0), 0.05, 0.0125);
    EXPECT_LT(AmbientAt(result, 0), AmbientAt(result, 16));
    EXPECT_LT(AmbientAt(result, 16), AmbientAt(result, 48));
    EXPECT_LT(AmbientAt(result, 48), 0.1f);
    // The open floor is what it is without occlusion, to the bit.
    for (size_t i = 0; i < result.Map.Lixels.size(); i++) {
        const Lixel& lixel = result.Map.Lixels[i];
        if (lixel.Coverage != Outside && lixel.Position.x() > kDistance + 1) {
            EXPECT_EQ(lixel.Color.x(), without.Map.Lixels[i].Color.x()) << i;
        }
    }
    EXPECT_EQ(AmbientAt(without, 0), 0.1f);
    EXPECT_GT(result.Statistics.Extra.OcclusionRays, 0);
    EXPECT_EQ(without.Statistics.Extra.OcclusionRays, 0);
}

TEST(AmbientOcclusion, WallBeyondTheDistanceOccludesNothing)
{
    Corner corner(kDistance);
    FaceLightResult result = corner.level.LightOne(corner.floor);
    Corner near(8);
    FaceLightResult short_ = near.level.LightOne(near.floor);
    // A lixel 16 units from the wall: occluded within 64, open within 8.
    EXPECT_LT(AmbientAt(result, 16), 0.1f);
    EXPECT_EQ(AmbientAt(short_, 16), 0.1f);
}

TEST(AmbientOcclusion, OpenShareUnderACeilingIsTheSquaredHeightOverTheDistance)
{
    // Under a wide ceiling at height h, the directions that stay clear of
    // it within the distance d rise less than asin(h / d): with the
    // directions spread as the cosine, (h / d)^2 of them.
    struct Case {
        float height;
        float share;
    } cases[] = {{16, 0.0625f}, {32, 0.25f}, {48, 0.5625f}, {100, 1.0f}};
    for (const Case& c : cases) {
        ExtraWorld level;
        int floor = level.AddRect(Vec3(0, 0, 0), Vec3(64, 0, 0), Vec3(0, 64, 0), kAmbient);
        level.AddRect(Vec3(-4000, -4000, c.height), Vec3(0, 8000, 0), Vec3(8000, 0, 0));
        level.world.Settings.Extras.OcclusionDistance = kDistance;
        FaceLightResult result = level.LightOne(floor);
        for (const Lixel& lixel : result.Map.Lixels)
            if (lixel.Coverage != Outside) {
                EXPECT_FLOAT_EQ(lixel.Color.x(), 0.1f * c.share) << c.height;
            }
    }
}

} // namespace
