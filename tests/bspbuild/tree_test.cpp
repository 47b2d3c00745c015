#include "bounds.h"
#include "bspcheck.h"
#include "meshtris.h"
#include "tn1fixture.h"
#include "tree.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Adds the outside of the axis-aligned box lo..hi as one mesh.
void AddBox(BspLevel& level, Vec3 lo, Vec3 hi)
{
    std::vector<Vec3> p;
    for (int i = 0; i < 8; i++)
        p.push_back({i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z});
    // Each side as a loop counter-clockwise seen from outside.
    const int sides[6][4] = {
        {0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    std::vector<std::array<int, 3>> faces;
    for (const auto& s : sides) {
        faces.push_back({s[0], s[1], s[2]});
        faces.push_back({s[0], s[2], s[3]});
    }
    AddMeshTriangles(level, MakeMeshInput(p, faces, {}));
}

void Build(BspLevel& level)
{
    // The meshes of these tests all use texture 0.
    FindOrAddTexture(level, "stone");
    BuildBspTree(level);
    ComputeNodeBounds(level);
}

TEST(Tree, AnEmptyLevelHasOneEmptyRoot)
{
    BspLevel level;
    Build(level);
    ASSERT_EQ(level.nodes.size(), 1u);
    EXPECT_EQ(level.nodes[0].plane, -1);
    EXPECT_EQ(level.nodes[0].pos_child, -1);
    EXPECT_EQ(level.nodes[0].neg_child, -1);
    EXPECT_EQ(level.nodes[0].num_children, 0);
    EXPECT_TRUE(CheckBsp(FromLevel(level), 0.01).empty());
}

TEST(Tree, CrossingWallsAreCutAndTheTreeHolds)
{
    BspLevel level;
    // Two thin walls in an X: whichever splits first cuts the other.
    AddMeshTriangles(level, MakeMeshInput({{-64, 0, 0}, {64, 0, 0}, {64, 0, 64}, {-64, 0, 64}},
                                          {{0, 1, 2}, {0, 2, 3}}, {}));
    AddMeshTriangles(level, MakeMeshInput({{0, -64, 0}, {0, 64, 0}, {0, 64, 64}, {0, -64, 64}},
                                          {{0, 2, 1}, {0, 3, 2}}, {}));
    Build(level);
    // Each cut triangle has no corner on the plane: three pieces.
    EXPECT_EQ(level.stats.splits, 2);
    EXPECT_EQ(level.triangles.size(), 8u);
    std::vector<std::string> problems = CheckBsp(FromLevel(level), 0.01);
    EXPECT_TRUE(problems.empty()) << problems.front();
}

TEST(Tree, AGridOfBoxesGivesAShallowSoundTree)
{
    BspLevel level;
    for (int i = 0; i < 12; i++)
        for (int j = 0; j < 12; j++)
            AddBox(
                level, {i * 100.0, j * 100.0, 0}, {i * 100.0 + 40 + i, j * 100.0 + 40, 30.0 + j});
    size_t in = level.triangles.size();
    Build(level);
    std::vector<std::string> problems = CheckBsp(FromLevel(level), 0.01);
    ASSERT_TRUE(problems.empty()) << problems.front();
    EXPECT_EQ(level.triangles.size(), in); // boxes apart: nothing to cut
    EXPECT_LE(level.stats.treeDepth, 4 * std::log2(static_cast<double>(in)));
    EXPECT_EQ(level.stats.treeDepth, TreeDepth(FromLevel(level)));
}

TEST(Tree, SplitterPrefersACleanPlaneToABalancedCut)
{
    BspLevel level;
    AddBox(level, {0, 0, 0}, {10, 10, 10});
    AddBox(level, {100, 0, 0}, {110, 10, 10});
    // A floor under the second box: the plane x = 100 would balance the set
    // best but cut it; x = 10 splits 10 against 13 cleanly.
    AddMeshTriangles(
        level, MakeMeshInput({{90, -10, -5}, {120, -10, -5}, {120, 20, -5}}, {{0, 1, 2}}, {}));
    const BspPlane& chosen = level.planes[ChooseSplitter(level, level.triangles)];
    EXPECT_EQ(chosen.normal.x, 1.0);
    EXPECT_EQ(chosen.nDotp, 10.0);
}

TEST(Tree, AvoidsNodeListsTooLongForTheLightCompiler)
{
    BspLevel level;
    // 2000 small coplanar floor triangles and one wall beside them.
    std::vector<Vec3> p;
    std::vector<std::array<int, 3>> faces;
    for (int i = 0; i < 1000; i++) {
        int b = static_cast<int>(p.size());
        double x = (i % 40) * 4.0, y = (i / 40) * 4.0;
        p.insert(p.end(), {{x, y, 0}, {x + 4, y, 0}, {x + 4, y + 4, 0}, {x, y + 4, 0}});
        faces.push_back({b, b + 1, b + 2});
        faces.push_back({b, b + 2, b + 3});
    }
    AddMeshTriangles(level, MakeMeshInput(p, faces, {}));
    AddMeshTriangles(
        level, MakeMeshInput({{80, -10, 0}, {80, 200, 0}, {80, 200, 50}}, {{0, 1, 2}}, {}));
    int floor = level.triangles[0].plane;
    EXPECT_NE(ChooseSplitter(level, level.triangles), floor);
    Build(level);
    for (const BspNode& node : level.nodes) {
        EXPECT_LE(node.num_agree, MAX_NODE_TRIANGLES);
        EXPECT_LE(node.num_disagree, MAX_NODE_TRIANGLES);
    }
    std::vector<std::string> problems = CheckBsp(FromLevel(level), 0.01);
    EXPECT_TRUE(problems.empty()) << problems.front();
}

// Upright triangles through the z axis at evenly spread angles: the plane
// of each cuts every other.
void AddFan(BspLevel& level, int count, double radius)
{
    for (int i = 0; i < count; i++) {
        double a = M_PI * i / count;
        Vec3 side = {radius * std::cos(a), radius * std::sin(a), 0};
        AddMeshTriangles(
            level, MakeMeshInput({side, side * -1.0, {0, 0, radius}}, {{0, 1, 2}}, {}));
    }
}

TEST(Tree, ASmallSetWhoseSampledPlanesAllCutTakesOneThatCutsNothing)
{
    BspLevel level;
    const int fans = 40;
    AddFan(level, fans, 50);
    // A wall far to one side, last, where the evenly spaced candidates miss it.
    AddMeshTriangles(
        level, MakeMeshInput({{1000, 0, 0}, {1000, 50, 0}, {1000, 0, 50}}, {{0, 1, 2}}, {}));
    ASSERT_EQ(level.planes.size(), static_cast<size_t>(fans + 1));
    ASSERT_GT(level.planes.size(), static_cast<size_t>(MAX_SPLITTER_CANDIDATES));
    const BspPlane& chosen = level.planes[ChooseSplitter(level, level.triangles)];
    EXPECT_EQ(chosen.normal.x, 1.0);
    EXPECT_EQ(chosen.nDotp, 1000.0);

    Build(level);
    // The wall goes first, then one fan cuts each of the others in two
    // (every other cut lands on a corner, so nothing more is cut).
    EXPECT_EQ(level.stats.splits, fans - 1);
    EXPECT_EQ(level.triangles.size(), static_cast<size_t>(2 * fans));
    std::vector<std::string> problems = CheckBsp(FromLevel(level), 0.01);
    EXPECT_TRUE(problems.empty()) << problems.front();
}

TEST(Tree, StopsOnceTheTreeWouldPassItsTriangleLimit)
{
    BspLevel soup;
    FindOrAddTexture(soup, "stone");
    Tn1Mesh mesh = RandomTriangles(60, 7, 1000);
    AddMeshTriangles(soup, MakeMeshInput(mesh.verts, mesh.faces, {}));
    const long in = static_cast<long>(soup.triangles.size());
    ASSERT_EQ(in, 60);

    BspLevel whole = soup;
    ASSERT_TRUE(BuildBspTree(whole));
    const long needed = static_cast<long>(whole.triangles.size());
    EXPECT_GT(needed, 8 * in); // triangles that cross multiply

    BspLevel stopped = soup;
    EXPECT_FALSE(BuildBspTree(stopped, 4 * in));
    EXPECT_GT(stopped.stats.trianglesOut, 4 * in);
    EXPECT_LT(stopped.stats.trianglesOut, needed);

    BspLevel roomy = soup;
    ASSERT_TRUE(BuildBspTree(roomy, 2 * needed));
    EXPECT_EQ(roomy.triangles.size(), whole.triangles.size());
    EXPECT_EQ(roomy.nodes.size(), whole.nodes.size());
}

} // namespace
