// What bspbuild hands lixbake for the tiny generated level, read back with
// the table reader: every index in range and a tree the light compiler can
// walk front to back.
#include "bspfile.h"
#include "roadrun.h"
#include "tablecells.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Split corners are written with six significant digits; the tiny level
// stays within 2000 units, so they are within 0.01 of exact.
constexpr double BSP_TOLERANCE = 0.02;

std::string FirstProblems(const std::vector<std::string>& problems)
{
    std::string text;
    for (size_t i = 0; i < problems.size() && i < 10; i++)
        text += problems[i] + "\n";
    return text;
}

int TreeDepth(const BspFile& bsp, int node)
{
    if (node < 0)
        return 0;
    const BspFileNode& n = bsp.nodes[node];
    return 1 + std::max(TreeDepth(bsp, n.pos_child), TreeDepth(bsp, n.neg_child));
}

// Rows of every "faces" table of the TN1 world: the triangles that went in.
int Tn1FaceRows(const std::string& path)
{
    TR_Entity* list = LoadTableFile(path);
    int rows = 0;
    for (TR_Entity* e = TR_NextEntity(list); e; e = TR_NextEntity(e))
        if (TR_Table* faces = TR_FindTable(e, "faces"))
            rows += TR_GetNumRows(faces);
    return rows;
}

class TinyLevelBsp : public ::testing::Test {
protected:
    void SetUp() override
    {
        SKIP_WITHOUT_ROAD_PROGRAMS();
        RoadRun road = RunRoad(dir.Root(), {}, "bspbuild");
        ASSERT_TRUE(road.Ok()) << road.Report();
        ASSERT_NO_THROW(bsp = ReadBspFile(dir.Path(RoadFiles::BSP)));
    }

    TempDir dir;
    BspFile bsp;
};

TEST_F(TinyLevelBsp, EveryIndexIsInRangeAndTheTreeIsSound)
{
    std::vector<std::string> problems = CheckBspFile(bsp, BSP_TOLERANCE);
    EXPECT_TRUE(problems.empty()) << problems.size() << " problems, the first:\n"
                                  << FirstProblems(problems);
}

TEST_F(TinyLevelBsp, TheTreeSplitsTheWholeLevel)
{
    ASSERT_FALSE(bsp.nodes.empty());
    EXPECT_EQ(bsp.nodes[0].num_children, static_cast<int>(bsp.triangles.size()));
    EXPECT_GE(static_cast<int>(bsp.triangles.size()), Tn1FaceRows(dir.Path(RoadFiles::WORLD)));
    // A level of rooms has many planes; a list in one node is no tree.
    EXPECT_GT(bsp.nodes.size(), 20u);
    int depth = TreeDepth(bsp, 0);
    EXPECT_GT(depth, 3);
    EXPECT_LT(depth, static_cast<int>(bsp.nodes.size()));
}

TEST_F(TinyLevelBsp, PolyEntitiesAreNumberedInFileOrderAndOwnTriangles)
{
    ASSERT_GE(bsp.numPolyEntities, 1) << "the tiny level has a door";
    ASSERT_EQ(static_cast<int>(bsp.polyEntityIndices.size()), bsp.numPolyEntities);
    for (int k = 0; k < bsp.numPolyEntities; k++) {
        EXPECT_EQ(bsp.polyEntityIndices[k], k);
        bool owns = std::any_of(bsp.triangles.begin(), bsp.triangles.end(),
                                [k](const BspFileTriangle& t) { return t.entity_index == k; });
        EXPECT_TRUE(owns) << "no triangle of poly entity " << k;
    }
    // World geometry is the rest, and most of it.
    long world = std::count_if(bsp.triangles.begin(), bsp.triangles.end(),
                               [](const BspFileTriangle& t) { return t.entity_index == -1; });
    EXPECT_GT(world, static_cast<long>(bsp.triangles.size()) / 2);
}

TEST_F(TinyLevelBsp, LightsAndOtherThingsArePassedOn)
{
    long things = std::count(bsp.otherClasses.begin(), bsp.otherClasses.end(), "thing");
    EXPECT_GE(things, 3) << "omni, spot and dimmer lights of the tiny level";
    EXPECT_EQ(std::count(bsp.otherClasses.begin(), bsp.otherClasses.end(), "world"), 0)
        << "world meshes belong in the bsp entity";
}

} // namespace
