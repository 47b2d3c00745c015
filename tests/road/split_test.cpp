// bspbuild cuts triangles that straddle a splitting plane. Three walls that
// cross one another (two upright, one level) cannot be ordered without
// cuts; the pieces must still make a sound tree, cover the walls' whole
// area, and carry the texture coordinates and normals of the points they
// were cut at. lixbake then lights the cut level.
#include "bspfile.h"
#include "roadrun.h"
#include "tn1world.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

namespace {

constexpr double BSP_TOLERANCE = 0.02;
constexpr double HALF = 64, HEIGHT = 128, SHELF = 64;
// Each wall is a 128 x 128 square.
constexpr double WALL_AREA = 2 * HALF * HEIGHT;

std::vector<Tn1Mesh> CrossedWalls()
{
    Tn1Mesh walls{"WALLS", "stone", 0.05, {}, {}};
    AddQuad(walls, {-HALF, 0, 0}, {-HALF, 0, HEIGHT}, {HALF, 0, HEIGHT}, {HALF, 0, 0}); // facing +y
    AddQuad(walls, {0, -HALF, 0}, {0, HALF, 0}, {0, HALF, HEIGHT}, {0, -HALF, HEIGHT}); // facing +x
    AddQuad(walls, {-HALF, -HALF, SHELF}, {HALF, -HALF, SHELF}, {HALF, HALF, SHELF},
            {-HALF, HALF, SHELF}); // +z
    return {walls};
}

// The figure bspbuild prints before `label`, -1 when it does not.
int Statistic(const std::string& output, const std::string& label)
{
    size_t at = output.find(" " + label + "\n");
    if (at == std::string::npos)
        return -1;
    size_t start = output.rfind('\n', at);
    return std::atoi(output.c_str() + (start == std::string::npos ? 0 : start + 1));
}

class CrossedWallsBsp : public ::testing::Test {
protected:
    void SetUp() override
    {
        SKIP_WITHOUT_ROAD_PROGRAMS();
        WriteTn1World(dir.Path("walls.tn1"), CrossedWalls(), {{"LAMP", {-100, -90, 110}, 0.3}});
        build = RunStage("bspbuild", {"walls.tn1", "walls.tn2"}, dir.Root());
        ASSERT_EQ(build.status, 0) << build.output;
        ASSERT_NO_THROW(bsp = ReadBspFile(dir.Path("walls.tn2")));
    }

    V3 FacingOf(const BspFileTriangle& t) const
    {
        return bsp.planes[t.plane].normal * (t.normal_agree ? 1.0 : -1.0);
    }

    TempDir dir;
    ToolRun build;
    BspFile bsp;
};

TEST_F(CrossedWallsBsp, TheWallsAreCutIntoASoundTree)
{
    EXPECT_GT(Statistic(build.output, "Triangles split"), 0) << build.output;
    EXPECT_EQ(Statistic(build.output, "Triangles in"), 6);
    EXPECT_EQ(Statistic(build.output, "Triangles out"), static_cast<int>(bsp.triangles.size()));
    EXPECT_GT(bsp.triangles.size(), 6u);
    std::vector<std::string> problems = CheckBspFile(bsp, BSP_TOLERANCE);
    EXPECT_TRUE(problems.empty()) << problems.size()
                                  << " problems, the first: " << problems.front();
}

TEST_F(CrossedWallsBsp, ThePiecesCoverEachWallExactly)
{
    std::map<int, double> areaOfPlane;
    for (const BspFileTriangle& t : bsp.triangles)
        areaOfPlane[t.plane] += t.area;
    ASSERT_EQ(areaOfPlane.size(), 3u);
    for (const auto& [plane, area] : areaOfPlane)
        EXPECT_NEAR(area, WALL_AREA, WALL_AREA * 1e-4) << "plane " << plane;
}

TEST_F(CrossedWallsBsp, CutCornersKeepTheWallsMapping)
{
    for (size_t i = 0; i < bsp.triangles.size(); i++) {
        const BspFileTriangle& t = bsp.triangles[i];
        V3 facing = FacingOf(t);
        for (int k = 0; k < 3; k++) {
            const BspFileVertex& v = bsp.vertices[t.corner[k]];
            double u, w;
            StandardUv(v.position, facing, u, w);
            EXPECT_NEAR(v.tu, u, 1e-3) << "triangle " << i << " corner " << k;
            EXPECT_NEAR(v.tv, w, 1e-3) << "triangle " << i << " corner " << k;
            EXPECT_LT(Length(v.normal - facing), 1e-3) << "triangle " << i << " corner " << k;
        }
    }
}

TEST_F(CrossedWallsBsp, LixbakeLightsTheCutWalls)
{
    ToolRun lit = RunStage("lixbake", {"walls.tn2", "walls.tn3"}, dir.Root());
    ASSERT_EQ(lit.status, 0) << lit.output;
    EXPECT_NE(lit.output.find("0 bad faces removed"), std::string::npos) << lit.output;
    EXPECT_EQ(lit.output.find("Collapsed Face"), std::string::npos) << lit.output;
}

} // namespace
