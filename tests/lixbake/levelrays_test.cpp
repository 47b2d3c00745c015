// The level's shadow test with faces to try first: whatever faces it is
// handed, hits or misses, on skipped planes or not, it answers as the walk
// over the whole tree, and leaves the face that stops the ray.
#include <gtest/gtest.h>

#include <algorithm>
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

// Faces of three and four random corners (many of the four not convex),
// with slivers among them, in a box of 512 each way.
void AddRandomFaces(World& world, std::mt19937& random)
{
    int floor = AddTestPlane(world, Vec3(0, 0, 1), 0);
    int system = AddStandardSystem(world, floor);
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
}

// The level's tree and bounced light's over scene.
LevelRays BothTrees(const LightScene& scene)
{
    LevelRays rays = BuildLevelRays(scene);
    BuildStopTree(rays, scene);
    return rays;
}

// A world of one face of corners on the plane z = 100.
void AddFaceAt100(World& world, const std::vector<Vec3>& corners)
{
    int floor = AddTestPlane(world, Vec3(0, 0, 1), 0);
    int system = AddStandardSystem(world, floor);
    int plane = AddTestPlane(world, Vec3(0, 0, 1), 100);
    AddTestFace(world, corners, plane, 1, system);
}

TEST(LevelRayBlockedFrom, AnswersAsTheWalkWhateverTheFacesTriedFirst)
{
    World world;
    std::mt19937 random(3);
    AddRandomFaces(world, random);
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

// The walk of the tree for rays that only ask whether they are stopped
// answers as the level's walk, ray by ray, with short rays and long, rays
// from points on a face (its plane skipped) and rays grazing faces'
// edges, where a face's corners reach furthest; and the face it hands back
// stops the ray.
TEST(LevelRayStopped, AnswersAsTheLevelsWalk)
{
    World world;
    std::mt19937 random(5);
    AddRandomFaces(world, random);
    LightScene scene = BuildLightScene(world);
    LevelRays rays = BothTrees(scene);
    ASSERT_FALSE(rays.Stops.Nodes.empty());
    int faces = static_cast<int>(scene.Faces.size());
    std::uniform_int_distribution<int> anyFace(0, faces - 1);
    std::uniform_real_distribution<float> unit(0, 1);
    int blocked = 0, cases = 0;
    int hint = -1;
    for (int r = 0; r < 20000; r++) {
        Vec3 from = RandomPoint(random, -20, 532);
        Vec3 to = RandomPoint(random, -20, 532);
        int skipA = -1;
        const SceneFace& face = scene.Faces[anyFace(random)];
        size_t corner = static_cast<size_t>(r) % face.Points.size();
        if (r % 3 == 1) {
            // From a point of a face, its plane skipped.
            const Vec3& a = face.Points[0];
            Vec3 inside = a + (face.Points[1] - a) * unit(random) * 0.5 +
                          (face.Points[2] - a) * unit(random) * 0.5;
            from = inside + face.Normal * 0.01;
            skipA = face.plane;
        } else if (r % 3 == 2) {
            // Toward a point just beyond a corner of a face, in its plane.
            Vec3 out = face.EdgeNormals[corner] +
                       face.EdgeNormals[(corner + face.Points.size() - 1) % face.Points.size()];
            to = face.Points[corner] + out * (unit(random) * 3);
            from = to + face.Normal * (unit(random) * 200 + 8) + RandomPoint(random, -30, 30);
        }
        Vec3 direction = to - from;
        float distance = static_cast<float>(direction.Len());
        if (distance <= 0)
            continue;
        direction = direction / distance;
        CollapsedEdges collapsed;
        bool walk = LevelRayBlocked(rays, scene, from, direction, distance, skipA, -1, collapsed);
        int fresh = -1;
        ASSERT_EQ(
            LevelRayStopped(rays, scene, from, direction, distance, skipA, -1, fresh, {}), walk)
            << r;
        int others[1] = {anyFace(random)};
        ASSERT_EQ(
            LevelRayStopped(rays, scene, from, direction, distance, skipA, -1, hint, others), walk)
            << r;
        cases++;
        if (!walk)
            continue;
        blocked++;
        ASSERT_GE(fresh, 0);
        EXPECT_NE(scene.Faces[fresh].plane, skipA);
        EXPECT_EQ(
            ShadowRayTest(scene.Faces[fresh], 0, from, direction, distance), ShadowRay::Blocked);
    }
    EXPECT_GT(blocked, cases / 10);
    EXPECT_LT(blocked, cases - cases / 10);
}

// A corner of 60 degrees stops rays up to twice the edge margin beyond its
// point, further than the box the level's walk bounds the face by: there
// the level's walk finds nothing, and nor may the other.
TEST(LevelRayStopped, KeepsToTheBoxesOfTheLevelsWalk)
{
    World world;
    AddFaceAt100(world, {Vec3(0, 0, 100), Vec3(-51.96f, -30, 100), Vec3(-51.96f, 30, 100)});
    LightScene scene = BuildLightScene(world);
    LevelRays rays = BothTrees(scene);
    // The side from which the face stops rays.
    Vec3 up(0, 0, 1);
    CollapsedEdges collapsed;
    if (!LevelRayBlocked(rays, scene, Vec3(-20, 0, 0), up, 200, -1, -1, collapsed))
        up = Vec3(0, 0, -1);
    float start = up.z() > 0 ? 0 : 200;
    struct Case {
        float x;      // where the ray crosses the face's plane, beyond its corner at 0
        bool blocked; // by the level's walk
    };
    for (Case c : {Case{-20, true}, Case{1.2f, true}, Case{1.8f, false}, Case{2.2f, false}}) {
        Vec3 from(c.x, 0, start);
        EXPECT_EQ(LevelRayBlocked(rays, scene, from, up, 200, -1, -1, collapsed), c.blocked) << c.x;
        int hint = -1;
        EXPECT_EQ(LevelRayStopped(rays, scene, from, up, 200, -1, -1, hint, {}), c.blocked) << c.x;
    }
    // Beyond the box, the face stops the ray by its own test.
    EXPECT_EQ(ShadowRayTest(scene.Faces[0], 0, Vec3(1.8f, 0, start), up, 200), ShadowRay::Blocked);
}

// A sliver's sharp corner stops rays far beyond its point, outside any box
// of the face; the level's walk tries it when the ray meets the box of its
// leaf, here only near the ray's origin, and so must the other.
TEST(LevelRayStopped, TriesASliverWhereverTheRayMeetsItsLeaf)
{
    World world;
    AddFaceAt100(world, {Vec3(0, 0, 100), Vec3(-100, -2, 100), Vec3(-100, 2, 100)});
    LightScene scene = BuildLightScene(world);
    LevelRays rays = BothTrees(scene);
    // From just off the plane inside the leaf's box, across the plane 20
    // beyond the corner, from the side from which the face stops rays.
    CollapsedEdges collapsed;
    for (float side : {-1.0f, 1.0f}) {
        Vec3 from(0, 0, 100 + side);
        Vec3 direction = Vec3(20, 0, -side);
        direction = direction / direction.Len();
        if (ShadowRayTest(scene.Faces[0], 0, from, direction, 40) != ShadowRay::Blocked)
            continue;
        EXPECT_TRUE(LevelRayBlocked(rays, scene, from, direction, 40, -1, -1, collapsed));
        int hint = -1;
        EXPECT_TRUE(LevelRayStopped(rays, scene, from, direction, 40, -1, -1, hint, {}));
        return;
    }
    ADD_FAILURE() << "the sliver stops no ray";
}

// The tree over boxes whose centres tie often: each inner node's halves are
// its items split at the middle rank of (centre along its axis, item
// number), and a leaf holds its items in item order, so that the tree
// depends on the boxes alone.
TEST(BuildBoxTree, SplitsAtTheMiddleRankKeepingItemOrder)
{
    std::mt19937 random(7);
    std::uniform_int_distribution<int> coarse(0, 5);
    std::vector<ItemBox> boxes(1000);
    for (ItemBox& box : boxes)
        box = {Vec3(coarse(random), coarse(random) * 3, coarse(random) * 7), Vec3(1, 1, 1)};
    BoxTree tree = BuildBoxTree(boxes, 0.5f);
    // The items below each node, in the order the tree holds them.
    std::vector<std::pair<int, int>> range(tree.Nodes.size(), {0, 0});
    for (size_t n = tree.Nodes.size(); n-- > 0;) {
        const RayNode& node = tree.Nodes[n];
        if (node.Count > 0)
            range[n] = {node.First, node.First + node.Count};
        else
            range[n] = {range[node.First].first, range[node.First + 1].second};
    }
    ASSERT_EQ(range[0], std::make_pair(0, 1000));
    for (size_t n = 0; n < tree.Nodes.size(); n++) {
        const RayNode& node = tree.Nodes[n];
        auto [first, end] = range[n];
        if (node.Count > 0) {
            EXPECT_TRUE(std::is_sorted(tree.Items.begin() + first, tree.Items.begin() + end));
            continue;
        }
        auto [low, middle] = range[node.First];
        EXPECT_EQ(low, first);
        EXPECT_EQ(middle - first, (end - first) / 2);
        auto rank = [&](int item) { return std::make_pair(boxes[item].Centre[node.Axis], item); };
        auto lowest = std::min_element(tree.Items.begin() + middle, tree.Items.begin() + end,
                                       [&](int x, int y) { return rank(x) < rank(y); });
        for (int i = first; i < middle; i++)
            EXPECT_LT(rank(tree.Items[i]), rank(*lowest));
    }
}

} // namespace
