// Soft shadows: the share of a light's disc that a lixel sees past an
// occluder's edge, whose penumbra has the width similar triangles give,
// and a radius of 0 that keeps the hard shadow.
#include <gtest/gtest.h>

#include <cmath>

#include "litworld.h"
#include "shadow.h"

namespace {

const Vec3 kUp(0, 0, 1);
constexpr float kLightHeight = 200;
constexpr float kEdgeHeight = 100;
constexpr float kEdgeX = 128;

// A floor and, half way up to a light straight above x = 128, an
// occluder covering everything at x <= 128: the edge of its shadow runs
// along x = 128, and a lixel at x sees the part of the light's disc whose
// points (x_d, 200) put the ray's crossing of z = 100, (x + x_d) / 2,
// beyond the edge.
class PenumbraTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        int floorPlane = AddTestPlane(world_, kUp, 0);
        int floorSystem = AddStandardSystem(world_, floorPlane);
        int occluderPlane = AddTestPlane(world_, kUp, kEdgeHeight);
        int occluderSystem = AddStandardSystem(world_, occluderPlane);
        occluder_ = AddTestFace(world_,
                                {{-2000, -2000, kEdgeHeight},
                                 {-2000, 2000, kEdgeHeight},
                                 {kEdgeX, 2000, kEdgeHeight},
                                 {kEdgeX, -2000, kEdgeHeight}},
                                occluderPlane, 1, occluderSystem);
        floor_ = AddTestFace(world_, {{0, -64, 0}, {0, 64, 0}, {256, 64, 0}, {256, -64, 0}},
                             floorPlane, 1, floorSystem);
    }

    // The share of the light each lixel along y = 0, one unit apart from
    // x = 0 to 256, gets with the light of radius against without the
    // occluder.
    std::vector<double> Shares(float radius)
    {
        Light light = TestOmni(Vec3(kEdgeX, 0, kLightHeight), Vec3(1, 1, 1), 1, 1000, 2000);
        light.radius = radius;
        light.LitFaces = {occluder_, floor_};
        light.NumLitFaces = 2;
        LightScene scene = BuildLightScene(world_);
        LightMap shadowed = Row(), open = Row();
        CollapsedEdges collapsed;
        long long rays = 0;
        LightLixels(shadowed, scene, light, floor_, 1, collapsed, &rays);
        LightLixels(open, scene, light, floor_, 0, collapsed);
        rays_ = rays;
        std::vector<double> shares;
        for (size_t i = 0; i < open.Lixels.size(); i++)
            shares.push_back(double(shadowed.Lixels[i].Color.x()) / open.Lixels[i].Color.x());
        return shares;
    }

    static LightMap Row()
    {
        LightMap map;
        for (int x = 0; x <= 256; x++)
            map.Lixels.push_back(SingleLixelMap(Vec3(x, 0, 0), kUp).Lixels[0]);
        map.NumSamples = map.SamplesU = static_cast<int>(map.Lixels.size());
        map.SamplesV = 1;
        return map;
    }

    World world_;
    int occluder_ = 0, floor_ = 0;
    long long rays_ = 0;
};

TEST_F(PenumbraTest, PenumbraWidthFollowsSimilarTriangles)
{
    for (float radius : {16.0f, 40.0f}) {
        std::vector<double> shares = Shares(radius);
        // Similar triangles: the disc's diameter seen past the edge, scaled
        // by the edge's height over its distance below the light.
        double width = 2 * radius * kEdgeHeight / (kLightHeight - kEdgeHeight);
        int firstLit = -1, firstFull = -1;
        for (int x = 0; x < static_cast<int>(shares.size()); x++) {
            if (firstLit < 0 && shares[x] > 0)
                firstLit = x;
            if (firstFull < 0 && shares[x] >= 1)
                firstFull = x;
        }
        ASSERT_GE(firstLit, 0) << radius;
        ASSERT_GT(firstFull, firstLit) << radius;
        EXPECT_NEAR(firstFull - firstLit, width, 16) << radius; // within a lixel
        // Centred on the hard shadow's edge, and rising across it.
        EXPECT_NEAR((firstFull + firstLit) / 2.0, kEdgeX, 8) << radius;
        for (int x = firstLit + 1; x < firstFull; x++)
            EXPECT_GE(shares[x], shares[x - 1] - 1e-6) << radius << " " << x;
        EXPECT_EQ(shares[0], 0) << radius;
        EXPECT_EQ(shares[256], 1) << radius;
    }
    EXPECT_GT(rays_, 0);
}

TEST_F(PenumbraTest, RadiusZeroIsTheHardShadow)
{
    std::vector<double> shares = Shares(0);
    for (int x = 0; x < static_cast<int>(shares.size()); x++)
        // The occluder reaches a unit past its edge, two units on the floor.
        EXPECT_EQ(shares[x], x <= kEdgeX + 2 ? 0.0 : 1.0) << x;
    EXPECT_EQ(rays_, 0);
}

} // namespace
