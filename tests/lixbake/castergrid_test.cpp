// The cull of a light's shadow casters: on scenes of random occluders of
// every shape (slivers with long mitred corners, loops wound either way,
// collapsed edges, planes through the light) the culled shadow pass blocks
// the same lixels and counts the same collapsed edges, in the same order,
// as the pass over every earlier caster. Lixels facing away from the
// light get nothing either way: whether they are blocked is left open.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "castergrid.h"
#include "litworld.h"
#include "shadow.h"

namespace {

const Vec3 kUp(0, 0, 1);

Vec3 RandomPoint(std::mt19937& random, float lo, float hi, float zLo, float zHi)
{
    std::uniform_real_distribution<float> xy(lo, hi), z(zLo, zHi);
    return Vec3(xy(random), xy(random), z(random));
}

// An occluder: a triangle or quad of random shape and orientation around
// a random centre between the floor and the light, sometimes with a
// repeated corner (a collapsed edge) when collapsing, wound either way.
void AddRandomOccluder(World& world, std::mt19937& random, int system, bool collapsing)
{
    std::uniform_int_distribution<int> kind(0, 9);
    int k = kind(random);
    Vec3 centre = RandomPoint(random, 0, 512, 20, 380);
    std::vector<Vec3> corners;
    float size = k < 3 ? 8.0f : 64.0f;
    for (int i = 0; i < (k % 2 == 0 ? 3 : 4); i++)
        corners.push_back(centre + RandomPoint(random, -size, size, -size, size));
    if (k == 5) // a sliver: its sharp corners reach far once grown
        corners = {centre, centre + Vec3(200, 1, 3), centre + Vec3(200, 1.5, 3.2)};
    Vec3 n = Cross(corners[1] - corners[0], corners[2] - corners[0]);
    if (n.Len() < 1e-3)
        return;
    if (k == 7 && collapsing) // a repeated corner
        corners.insert(corners.begin() + 1, corners[1]);
    n = n / n.Len();
    int plane = AddTestPlane(world, n, static_cast<float>(Dot(n, corners[0])));
    // normal_agree 0 flips the oriented plane, so the same corners are
    // wound the other way round as seen from its front.
    AddTestFace(world, corners, plane, k % 3 == 0 ? 0 : 1, system);
}

struct Outcome {
    std::vector<int> Blocked;
    std::vector<float> Red;
    CollapsedEdges Collapsed;
};

Outcome Cast(World& world, const Light& light, int receiver, int slot, int cull)
{
    world.Settings.CullShadowCasters = cull;
    // One of the scene's lights, so that its casters and grid are the
    // scene's, as in a run.
    world.Lights = {light};
    world.NumLights = 1;
    LightScene scene = BuildLightScene(world);
    LightMap map;
    std::mt19937 random(7);
    for (int i = 0; i < 4000; i++) {
        Lixel lixel;
        lixel.Position = RandomPoint(random, -40, 552, 0, 0);
        lixel.Normal = i % 7 == 3 ? kUp * -1.0 : kUp;
        lixel.Coverage = i % 5 == 0 ? Near : Inside;
        map.Lixels.push_back(lixel);
    }
    map.NumSamples = static_cast<int>(map.Lixels.size());
    Outcome outcome;
    LightLixels(map, scene, scene.Lights[0], receiver, slot, outcome.Collapsed);
    for (const Lixel& lixel : map.Lixels) {
        outcome.Blocked.push_back(lixel.Normal.z() > 0 ? lixel.Blocked : 0);
        outcome.Red.push_back(lixel.Color.x());
    }
    return outcome;
}

class CasterCull : public ::testing::TestWithParam<int> {};

TEST_P(CasterCull, BlocksAndCountsAsTheFullPass)
{
    int collapsedSeeds = 0;
    for (int seed = 1; seed <= 12; seed++) {
        World world;
        world.Settings.CastBackShadows = GetParam();
        int floor = AddTestPlane(world, kUp, 0);
        int system = AddStandardSystem(world, floor);
        std::mt19937 random(seed);
        // Every third scene has no collapsed edge, which leaves the cull
        // free to cast no rays for lixels the light gives nothing.
        bool collapsing = seed % 3 != 0;
        for (int i = 0; i < 400; i++)
            AddRandomOccluder(world, random, system, collapsing);
        // One occluder in a plane through the light.
        Vec3 origin(256, 256, 400);
        int through = AddTestPlane(world, Vec3(1, 0, 0), origin.x());
        AddTestFace(world, {Vec3(256, 200, 300), Vec3(256, 300, 300), Vec3(256, 300, 420)}, through,
                    1, system);
        int receiver =
            AddTestFace(world, {Vec3(0, 0, 0), Vec3(0, 512, 0), Vec3(512, 512, 0), Vec3(512, 0, 0)},
                        floor, 1, system);
        Light light = TestOmni(origin, Vec3(1, 1, 1), 1, 300, 2000);
        for (int f = 0; f < world.NumFaces; f++)
            light.LitFaces.push_back(f);
        light.NumLitFaces = world.NumFaces;
        Outcome full = Cast(world, light, receiver, receiver, 0);
        Outcome culled = Cast(world, light, receiver, receiver, 1);
        int blocked = 0;
        for (int b : full.Blocked)
            blocked += b;
        EXPECT_GT(blocked, 100) << seed;
        EXPECT_LT(blocked, 3900) << seed;
        EXPECT_EQ(culled.Blocked, full.Blocked) << seed;
        EXPECT_EQ(culled.Red, full.Red) << seed;
        ASSERT_EQ(culled.Collapsed.Count, full.Collapsed.Count) << seed;
        collapsedSeeds += full.Collapsed.Count > 0 ? 1 : 0;
        for (int i = 0; i < std::min(full.Collapsed.Count, kCollapsedMessages); i++)
            EXPECT_EQ(Distance(culled.Collapsed.Positions[i], full.Collapsed.Positions[i]), 0.0)
                << seed;
    }
    EXPECT_GT(collapsedSeeds, 3);
}

INSTANTIATE_TEST_SUITE_P(BackShadows, CasterCull, ::testing::Values(0, 1));

// Directions without a cell (zero, not finite) send the lixel to every
// caster; others land in a cell of the grid.
TEST(CasterGridCell, DirectionsWithoutACellTestEveryCaster)
{
    CasterGrid grid;
    grid.Resolution = 4;
    EXPECT_EQ(CasterGridCell(grid, Vec3(0, 0, 0)), -1);
    EXPECT_EQ(CasterGridCell(grid, Vec3(NAN, 0, 1)), -1);
    EXPECT_EQ(CasterGridCell(grid, Vec3(INFINITY, 0, 0)), -1);
    for (const Vec3& d : {Vec3(1, 0, 0), Vec3(-1, 1, 1), Vec3(0.2, -0.3, -1), Vec3(0, 0, 1)}) {
        int cell = CasterGridCell(grid, d);
        EXPECT_GE(cell, 0);
        EXPECT_LT(cell, kCubeFaces * 16);
    }
}

} // namespace
