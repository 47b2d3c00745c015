// Ambient occlusion: the ambient light of an inside corner is cut by the
// wall beside it, an open floor keeps exactly what it has without
// occlusion, and the share at the foot of a wall is half the hemisphere.
#include <gtest/gtest.h>

#include <cmath>

#include "extraworld.h"
#include "levelrays.h"
#include "occlusion.h"
#include "scene.h"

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

// The share of the fixed directions over normal from point that no face
// of the scene but those of skipPlane meets within distance: every face
// tried along every direction. The directions are the spiral the option
// describes, made here on their own.
float PlainOpenShare(const LightScene& scene, int skipPlane, const Vec3& point, const Vec3& normal,
                     float distance)
{
    Vec3 tangent, bitangent;
    TangentFrame(normal, tangent, bitangent);
    int open = 0;
    for (int i = 0; i < kOcclusionDirections; i++) {
        double r2 = (i + 0.5) / kOcclusionDirections;
        double r = std::sqrt(r2), angle = i * 2.39996322972865332;
        Vec3 direction = tangent * (r * std::cos(angle)) + bitangent * (r * std::sin(angle)) +
                         normal * std::sqrt(1.0 - r2);
        bool met = false;
        for (size_t f = 0; f < scene.Faces.size(); f++)
            met = met || (scene.Faces[f].plane != skipPlane &&
                          RayMeetsFront(scene.Faces[f], point, direction, -0.5f, distance));
        open += met ? 0 : 1;
    }
    return static_cast<float>(open) / kOcclusionDirections;
}

TEST(AmbientOcclusion, EveryLixelGetsTheShareOfTryingEveryFaceAlongEveryDirection)
{
    // A floor with clutter of every kind around it: a wall, a low box, a
    // slanted board, a ceiling piece, faces under the floor and beyond the
    // distance, faces turned away.
    ExtraWorld level;
    int floor = level.AddRect(Vec3(0, 0, 0), Vec3(256, 0, 0), Vec3(0, 256, 0), kAmbient);
    level.AddRect(Vec3(0, 0, 0), Vec3(0, 256, 0), Vec3(0, 0, 128));     // wall facing +x
    level.AddRect(Vec3(100, 60, 24), Vec3(40, 0, 0), Vec3(0, 30, 0));   // box top, up
    level.AddRect(Vec3(100, 60, 0), Vec3(0, 0, 24), Vec3(40, 0, 0));    // box side, -y
    level.AddRect(Vec3(140, 60, 0), Vec3(0, 0, 24), Vec3(0, 30, 0));    // box side, +x
    level.AddRect(Vec3(180, 150, 10), Vec3(50, 0, 30), Vec3(0, 40, 0)); // slanted board
    level.AddRect(Vec3(40, 180, 40), Vec3(0, 60, 0), Vec3(60, 0, 0));   // ceiling piece, down
    level.AddRect(Vec3(0, 0, -20), Vec3(0, 256, 0), Vec3(256, 0, 0));   // under the floor, down
    level.AddRect(Vec3(0, 0, -40), Vec3(256, 0, 0), Vec3(0, 256, 0));   // under the floor, up
    level.AddRect(Vec3(400, 0, 0), Vec3(0, 0, 100), Vec3(0, 256, 0));   // beyond the distance
    level.AddRect(Vec3(200, 20, 0), Vec3(0, 40, 0), Vec3(0, 0, 40));    // turned away, -x
    level.world.Settings.Extras.OcclusionDistance = kDistance;
    FaceLightResult result = level.LightOne(floor);
    LightScene scene = BuildLightScene(level.world);
    int checked = 0, occluded = 0;
    for (const Lixel& lixel : result.Map.Lixels) {
        if (lixel.Coverage == Outside)
            continue;
        float share = PlainOpenShare(
            scene, scene.Faces[floor].plane, lixel.Position, lixel.Normal, kDistance);
        EXPECT_EQ(lixel.Color.x(), share < 1.0f ? kAmbient.x() * share : kAmbient.x())
            << lixel.Position.x() << " " << lixel.Position.y();
        checked++;
        occluded += share < 1.0f ? 1 : 0;
    }
    // Many lixels of several tiles, the clutter occluding some, not all.
    EXPECT_GT(checked, 100);
    EXPECT_GT(occluded, 10);
    EXPECT_LT(occluded, checked);
}

} // namespace
