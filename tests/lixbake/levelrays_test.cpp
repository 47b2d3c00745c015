// The level's shadow test with faces to try first: whatever faces it is
// handed, hits or misses, on skipped planes or not, it answers as the walk
// over the whole tree, and leaves the face that stops the ray.
#include <gtest/gtest.h>

#include <random>

#include "levelrays.h"
#include "litworld.h"
#include "shadow.h"

namespace {

Vec3 RandomPoint(std::mt19937& random, float lo, float hi)
{
    std::uniform_real_distribution<float> u(lo, hi);
    return Vec3(u(random), u(random), u(random));
}

TEST(LevelRayBlockedFrom, AnswersAsTheWalkWhateverTheFacesTriedFirst)
{
    World world;
    int floor = AddTestPlane(world, Vec3(0, 0, 1), 0);
    int system = AddStandardSystem(world, floor);
    std::mt19937 random(3);
    for (int i = 0; i < 300; i++) {
        Vec3 centre = RandomPoint(random, 0, 512);
        std::vector<Vec3> corners;
        for (int k = 0; k < 3 + i % 2; k++)
            corners.push_back(centre + RandomPoint(random, -40, 40));
        if (i % 7 == 0) // a sliver, whose grown corners reach far
            corners = {centre, centre + Vec3(150, 1, 2), centre + Vec3(150, 1.5f, 2.2f)};
        Vec3 n = Cross(corners[2] - corners[0], corners[1] - corners[0]);
        if (n.Len() < 1e-3)
            continue;
        n = n / n.Len();
        int plane = AddTestPlane(world, n, static_cast<float>(Dot(n, corners[0])));
        AddTestFace(world, corners, plane, 1, system);
    }
    LightScene scene = BuildLightScene(world);
    LevelRays rays = BuildLevelRays(scene);
    int faces = static_cast<int>(scene.Faces.size());
    std::uniform_int_distribution<int> anyFace(-1, faces - 1);
    int blocked = 0;
    int hint = -1; // carried from ray to ray, as neighbouring rays do
    for (int r = 0; r < 4000; r++) {
        Vec3 from = RandomPoint(random, -20, 532);
        Vec3 to = RandomPoint(random, -20, 532);
        Vec3 direction = to - from;
        float distance = static_cast<float>(direction.Len());
        direction = direction / distance;
        // A face on the skipped plane is among those handed over.
        int skipped = std::max(0, anyFace(random));
        int skipA = scene.Faces[skipped].plane;
        CollapsedEdges collapsed, collapsedFrom;
        bool walk = LevelRayBlocked(rays, scene, from, direction, distance, skipA, -1, collapsed);
        int before = hint;
        int others[2] = {skipped, anyFace(random)};
        bool tried = LevelRayBlockedFrom(
            rays, scene, from, direction, distance, skipA, -1, hint, others, collapsedFrom);
        ASSERT_EQ(tried, walk) << r;
        if (!tried) {
            EXPECT_EQ(hint, before) << r;
            continue;
        }
        blocked++;
        ASSERT_GE(hint, 0);
        EXPECT_NE(scene.Faces[hint].plane, skipA);
        EXPECT_EQ(
            ShadowRayTest(scene.Faces[hint], 0, from, direction, distance), ShadowRay::Blocked);
        // The blocker, handed back first or among the others, stops the
        // ray at once and stays the one left.
        int blocker = hint;
        EXPECT_TRUE(LevelRayBlockedFrom(
            rays, scene, from, direction, distance, skipA, -1, hint, {}, collapsedFrom));
        EXPECT_EQ(hint, blocker);
        int fresh = -1;
        int handed[2] = {anyFace(random), blocker};
        EXPECT_TRUE(LevelRayBlockedFrom(
            rays, scene, from, direction, distance, skipA, -1, fresh, handed, collapsedFrom));
        ASSERT_GE(fresh, 0);
        EXPECT_EQ(
            ShadowRayTest(scene.Faces[fresh], 0, from, direction, distance), ShadowRay::Blocked);
    }
    EXPECT_GT(blocked, 400);
    EXPECT_LT(blocked, 3600);
}

} // namespace
