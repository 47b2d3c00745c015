// Splitting of lit faces: when a face needs it, how the grid and the loop
// are cut, the order of the new faces, and the new vertices.
#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>

#include "layout.h"
#include "litworld.h"
#include "split.h"

namespace {

std::vector<int> Values(const IntList& list)
{
    return std::vector<int>(list.begin(), list.end());
}

LightMap SizedMap(int u, int v)
{
    LightMap map;
    map.SamplesU = u;
    map.SamplesV = v;
    map.NumSamples = u * v;
    return map;
}

TEST(NeedsSplit, SampleLimitsForWallsAndFloors)
{
    World world;
    int wall = AddTestPlane(world, Vec3(1, 0, 0), 0);
    int floor = AddTestPlane(world, Vec3(0, 0, -1), 0);
    int slope = AddTestPlane(world, Vec3(0.6, 0, 0.8), 0);
    world.Settings.MaxLightSamples = 1000;
    world.Settings.MaxLightSamplesFloor = 2000;
    LightMap big = SizedMap(50, 40); // 2000 lixels
    EXPECT_TRUE(NeedsSplit(world, big, wall));
    EXPECT_TRUE(NeedsSplit(world, big, slope));
    EXPECT_FALSE(NeedsSplit(world, big, floor));
    world.Settings.MaxLightSamplesFloor = 1999;
    EXPECT_TRUE(NeedsSplit(world, big, floor));
    EXPECT_FALSE(NeedsSplit(world, SizedMap(40, 25), wall)); // exactly 1000
}

TEST(NeedsSplit, ElongatedGridsByIntegerRatio)
{
    World world;
    int wall = AddTestPlane(world, Vec3(1, 0, 0), 0);
    struct Case {
        int u, v;
        bool split;
    } cases[] = {{100, 4, true}, {80, 4, false}, {4, 100, true}, {4, 87, true},
                 {4, 83, false}, {0, 0, false},  {21, 1, true}};
    for (const Case& c : cases)
        EXPECT_EQ(NeedsSplit(world, SizedMap(c.u, c.v), wall), c.split) << c.u << "x" << c.v;
}

// A lit floor face from x0..x1, y0..y1 (standard mapping), laid out as the
// lighting pass does, ready to be split.
class SplitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        world_.LightMaps = std::make_shared<LightMapStore>();
        floor_ = AddTestPlane(world_, Vec3(0, 0, 1), 0);
        system_ = AddStandardSystem(world_, floor_);
    }

    // The face's loop is corners; its grid covers bounds (world x, y).
    WorkingFace LitFace(const std::vector<Vec3>& corners, float x0, float x1, float y0, float y1,
                        int dimmers = 0)
    {
        int index = AddTestFace(world_, corners, floor_, 1, system_);
        WorkingFace f;
        f.Record = world_.Faces[index];
        std::vector<Vec3> uvs;
        for (const Vec3& c : corners)
            uvs.emplace_back(c.x() / 64, c.y() / 64, 0);
        FacePolygon polygon;
        BuildFacePolygon(polygon, uvs.data(), static_cast<int>(uvs.size()));
        f.Map = LayoutLightMap(world_.TextureSystems[system_], polygon, Vec3(x0 / 64, y0 / 64, 0),
                               Vec3(x1 / 64, y1 / 64, 0), 1);
        f.Map.Bad = 0;
        for (int i = 0; i < f.Map.NumSamples; i++)
            f.Map.Lixels[i].Color = Vec3(i, 0, 0);
        for (int d = 0; d < dimmers; d++) {
            f.DimmerLixels.Dimmer.push_back(d);
            f.DimmerLixels.Lixels.push_back(f.Map.Lixels);
            for (Lixel& lixel : f.DimmerLixels.Lixels.back())
                lixel.Color = lixel.Color * (10.0 * (d + 1));
        }
        f.Record.DimmerMapCount = dimmers;
        return f;
    }

    std::vector<Vec3> Rect(float x0, float x1, float y0, float y1)
    {
        return {{x0, y0, 0}, {x0, y1, 0}, {x1, y1, 0}, {x1, y0, 0}};
    }

    // The faces here are floors: the floor limit applies.
    void SetLimit(int samples)
    {
        world_.Settings.MaxLightSamples = 1000000;
        world_.Settings.MaxLightSamplesFloor = samples;
    }

    const LightMap& MapOf(int face) { return FaceLightMap(world_, world_.Faces[face]); }

    // Splits f as the lighting pass does; returns the first new face.
    int Split(WorkingFace& f, SplitOutput& out)
    {
        out.FirstFace = world_.NumFaces;
        SplitFace(world_, &f, out);
        return out.FirstFace;
    }

    Vec3 VertexAt(int v)
    {
        const Vertex& vertex = world_.Verts[v];
        return Vec3(vertex.x, vertex.y, vertex.z);
    }

    World world_;
    int floor_ = 0;
    int system_ = 0;
};

TEST_F(SplitTest, TenBySixSplitsAcrossUIntoColumnsZeroToSixAndFourToNine)
{
    // 128 x 64 world units: 10 x 6 lixels with the border.
    WorkingFace f = LitFace(Rect(0, 128, 0, 64), 0, 128, 0, 64, 1);
    ASSERT_EQ(f.Map.SamplesU, 10);
    ASSERT_EQ(f.Map.SamplesV, 6);
    SetLimit(50);
    int verts = world_.NumVerts;
    SplitOutput out;
    int faces = Split(f, out);
    ASSERT_EQ(world_.NumFaces, faces + 2);
    EXPECT_EQ(Values(f.Record.SubFaces), (std::vector<int>{faces + 1, faces}));
    const LightMap& h0 = MapOf(faces);
    const LightMap& h1 = MapOf(faces + 1);
    EXPECT_EQ(h0.SamplesU, 7);
    EXPECT_EQ(h0.SamplesV, 6);
    EXPECT_EQ(h1.SamplesU, 6);
    EXPECT_EQ(h1.NumSamples, 36);
    // Lixels copied row by row: h1's lixel (k, r) is the face's (4 + k, r).
    for (int r = 0; r < 6; r++)
        for (int k = 0; k < 6; k++)
            EXPECT_EQ(h1.Lixels[r * 6 + k].Color.x(), r * 10 + 4 + k);
    EXPECT_EQ(h1.OriginU, 0.75f);
    EXPECT_EQ(h1.Origin.x(), 48);
    EXPECT_EQ(h1.Origin.y(), -16);
    EXPECT_EQ(h0.OriginU, -0.25f);
    ASSERT_EQ(out.DimmerLixels.size(), 2u);
    EXPECT_EQ(out.DimmerLixels[1].Lixels[0][7].Color.x(), 10 * (10 + 4 + 1)); // (5, 1)
    EXPECT_EQ(out.DimmerLixels[1].Dimmer, std::vector<int>{0});
    // The cut at x = 64 adds two vertices, each in both loops.
    ASSERT_EQ(world_.NumVerts, verts + 2);
    std::vector<int> left = Values(world_.Faces[faces].Verts);
    std::vector<int> right = Values(world_.Faces[faces + 1].Verts);
    ASSERT_EQ(left.size(), 4u);
    ASSERT_EQ(right.size(), 4u);
    EXPECT_EQ(world_.Faces[faces].nverts, 4);
    EXPECT_EQ(VertexAt(left[2]).x(), 64);
    EXPECT_EQ(VertexAt(left[2]).y(), 64);
    EXPECT_EQ(right[0], left[2]);
    const Vertex& made = world_.Verts[verts];
    EXPECT_EQ(made.tu, 1.0f);
    EXPECT_EQ(made.tv, 1.0f);
    EXPECT_EQ(made.wvert, -1);
    EXPECT_EQ(made.nz, 0);
}

TEST_F(SplitTest, NestedSplitsListTheirFacesInOrder)
{
    WorkingFace f = LitFace(Rect(0, 128, 0, 64), 0, 128, 0, 64);
    SetLimit(30);
    SplitOutput out;
    int n = Split(f, out);
    ASSERT_EQ(world_.NumFaces, n + 4);
    EXPECT_EQ(Values(f.Record.SubFaces), (std::vector<int>{n + 2, n + 3, n, n + 1}));
    // The left half (7 x 6) is cut across U, the right one (6 x 6) across V.
    EXPECT_EQ(MapOf(n).SamplesU, 5);
    EXPECT_EQ(MapOf(n + 1).SamplesU, 5);
    EXPECT_EQ(MapOf(n + 2).SamplesV, 5);
    EXPECT_EQ(MapOf(n + 3).SamplesV, 4);
    for (int i = n; i < n + 4; i++)
        EXPECT_LE(MapOf(i).NumSamples, 30);
}

TEST_F(SplitTest, HalfWithFewerThanThreeVerticesIsDropped)
{
    // A narrow triangle at the left of a wide grid: the right half of the
    // cut holds none of its vertices.
    WorkingFace f = LitFace({{0, 0, 0}, {0, 64, 0}, {20, 0, 0}}, 0, 128, 0, 64);
    SetLimit(50);
    SplitOutput out;
    int n = Split(f, out);
    ASSERT_EQ(world_.NumFaces, n + 1);
    EXPECT_EQ(Values(f.Record.SubFaces), std::vector<int>{n});
    EXPECT_EQ(world_.Faces[n].nverts, 3);
}

TEST_F(SplitTest, LinesOfOnlyOutsideLixelsAreTrimmed)
{
    WorkingFace f = LitFace(Rect(0, 128, 0, 64), 0, 128, 0, 64, 1);
    // Rows 0 and 5 outside the face in the left half's columns, and row 1
    // too at the right.
    for (int k = 0; k < 10; k++) {
        f.Map.Lixels[0 * 10 + k].Coverage = Outside;
        f.Map.Lixels[5 * 10 + k].Coverage = Outside;
        if (k >= 4)
            f.Map.Lixels[1 * 10 + k].Coverage = Outside;
    }
    SetLimit(50);
    SplitOutput out;
    int n = Split(f, out);
    ASSERT_EQ(world_.NumFaces, n + 2);
    const LightMap& h0 = MapOf(n);
    const LightMap& h1 = MapOf(n + 1);
    EXPECT_EQ(h0.SamplesV, 4); // rows 1..4
    EXPECT_EQ(h1.SamplesV, 3); // rows 2..4
    EXPECT_EQ(h0.Lixels[0].Color.x(), 10);
    EXPECT_EQ(h0.OriginV, 0.0f);
    EXPECT_EQ(h0.Origin.y(), 0);
    EXPECT_EQ(h1.Lixels[0].Color.x(), 24);
    EXPECT_EQ(h1.OriginU, 0.75f);
    EXPECT_EQ(h1.OriginV, 0.25f);
    EXPECT_EQ(out.DimmerLixels[1].Lixels[0].size(), 18u);
    EXPECT_EQ(out.DimmerLixels[1].Lixels[0][0].Color.x(), 240);
}

TEST_F(SplitTest, HalfWithOneLineOfTheFaceKeepsTheFirstTwoLines)
{
    WorkingFace f = LitFace(Rect(0, 128, 0, 64), 0, 128, 0, 64);
    for (int r = 0; r < 6; r++)
        for (int k = 4; k < 10; k++)
            if (r != 3)
                f.Map.Lixels[r * 10 + k].Coverage = Outside;
    SetLimit(50);
    SplitOutput out;
    int n = Split(f, out);
    const LightMap& h1 = MapOf(n + 1);
    EXPECT_EQ(h1.SamplesV, 2);
    EXPECT_EQ(h1.Lixels[0].Color.x(), 4);
    EXPECT_EQ(h1.Lixels[6].Color.x(), 14);
}

TEST_F(SplitTest, SplitOfAGridTooNarrowFails)
{
    WorkingFace f = LitFace(Rect(0, 32, 0, 16), 0, 32, 0, 16); // 4 x 3
    ASSERT_EQ(f.Map.SamplesU, 4);
    SetLimit(5);
    SplitOutput out;
    out.FirstFace = world_.NumFaces;
    EXPECT_DEATH(
        {
            dup2(2, 1);
            SplitFace(world_, &f, out);
        },
        "Assertion failed: f->Map.SamplesU>4, file lixbake");
}

TEST_F(SplitTest, VertexInTheSlabGoesToBothLoopsWithoutANewVertex)
{
    int face =
        AddTestFace(world_, {{0, 0, 0}, {0, 64, 0}, {64.5, 64, 0}, {128, 64, 0}, {128, 0, 0}},
                    floor_, 1, system_);
    IntList loop = world_.Faces[face].Verts;
    std::vector<int> v = Values(loop);
    int verts = world_.NumVerts;
    Face front, back;
    SplitVertexLoop(world_, loop, Vec3(1, 0, 0), 64, front, back);
    // Only the edge from (128, 0) back to (0, 0) crosses the slab.
    ASSERT_EQ(world_.NumVerts, verts + 1);
    EXPECT_EQ(Values(front.Verts), (std::vector<int>{v[2], v[3], v[4], verts}));
    EXPECT_EQ(Values(back.Verts), (std::vector<int>{v[0], v[1], v[2], verts}));
    EXPECT_EQ(front.nverts, 4);
    EXPECT_EQ(VertexAt(verts).x(), 64);
    EXPECT_EQ(VertexAt(verts).y(), 0);
    EXPECT_EQ(world_.Verts[verts].tu, 1.0f);
    EXPECT_EQ(world_.Verts[verts].tv, 0.0f);
}

} // namespace
