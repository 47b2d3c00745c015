// Light-map layout: the polygon and edge data, the closest polygon point,
// the grid of a face and its coverage, and the lixel normals.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <new>

#include "layout.h"
#include "litworld.h"

namespace {

std::vector<Vec3> UnitSquare(bool clockwise)
{
    if (clockwise)
        return {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}};
    return {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
}

FacePolygon Polygon(const std::vector<Vec3>& points)
{
    FacePolygon polygon;
    BuildFacePolygon(polygon, points.data(), static_cast<int>(points.size()));
    return polygon;
}

// A floor system with u = x / scale and v = y / scale.
TextureSystem FloorSystem(float scale, const Vec3& ambient = Vec3())
{
    TextureSystem system;
    system.M = Vec3(1 / scale, 0, 0);
    system.N = Vec3(0, 1 / scale, 0);
    system.Normal = Vec3(0, 0, 1);
    system.ScaleU = system.M.Len();
    system.ScaleV = system.N.Len();
    system.ambient = ambient;
    return system;
}

TEST(ClosestPolygonPoint, InsideOnEdgeNearAndFar)
{
    struct Case {
        Vec3 point;
        float distance;
        Vec3 moved;
    } cases[] = {
        {{0.5, 0.5, 0}, 0, {0.5, 0.5, 0}},                            // inside
        {{0.5, 0, 0}, 0, {0.5, 0, 0}},                                // on an edge
        {{1, 1, 0}, 0, {1, 1, 0}},                                    // on a corner
        {{-10, 0.5, 0}, 10, {0, 0.5, 0}},                             // beside an edge
        {{0.25, 31, 0}, 30, {0.25, 1, 0}}, {{4, 5, 0}, 5, {1, 1, 0}}, // nearest a corner
    };
    for (bool clockwise : {true, false}) {
        FacePolygon polygon = Polygon(UnitSquare(clockwise));
        for (const Case& c : cases) {
            Vec3 p = c.point;
            EXPECT_FLOAT_EQ(ClosestPolygonPoint(polygon, p), c.distance) << c.point.x();
            EXPECT_FLOAT_EQ(p.x(), c.moved.x());
            EXPECT_FLOAT_EQ(p.y(), c.moved.y());
        }
    }
}

TEST(ClosestPolygonPoint, EitherWindingGivesOutwardNormals)
{
    for (bool clockwise : {true, false}) {
        FacePolygon polygon = Polygon(UnitSquare(clockwise));
        for (int i = 0; i < 4; i++)
            EXPECT_LE(Dot(polygon.Normal[i], Vec3(0.5, 0.5, 0)) - polygon.Dist[i], 0) << i;
    }
}

TEST(ClosestPolygonPoint, ZeroLengthEdgeTakesNoPart)
{
    FacePolygon polygon =
        Polygon({{0, 0, 0}, {0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 1, 0}, {1, 0, 0}});
    EXPECT_FALSE(polygon.Usable[0]);
    EXPECT_FALSE(polygon.Usable[3]);
    Vec3 inside(0.5, 0.5, 0);
    EXPECT_EQ(ClosestPolygonPoint(polygon, inside), 0);
    Vec3 outside(0.5, -2, 0);
    EXPECT_FLOAT_EQ(ClosestPolygonPoint(polygon, outside), 2);
    EXPECT_FLOAT_EQ(outside.y(), 0);
    EXPECT_FALSE(std::isnan(outside.x()));
}

TEST(BuildFacePolygonDeathTest, LoopSizesOutsideThreeToSixtyFour)
{
    std::vector<Vec3> two = {{0, 0, 0}, {1, 0, 0}};
    EXPECT_DEATH(
        {
            dup2(2, 1);
            Polygon(two);
        },
        "Assertion failed: num>=3, file lixbake");
    std::vector<Vec3> many(65);
    for (int i = 0; i < 65; i++)
        many[i] = Vec3(std::cos(i * 0.1), std::sin(i * 0.1), 0);
    EXPECT_DEATH(
        {
            dup2(2, 1);
            Polygon(many);
        },
        "Assertion failed: num<=MAX_EDGES, file lixbake");
}

// Grid lines along u of a face whose texture extent is extent, starting at u0.
int LinesFor(float u0, float extent, int oversampling = 1)
{
    TextureSystem system = FloorSystem(64);
    FacePolygon polygon = Polygon(UnitSquare(true));
    LightMap map =
        LayoutLightMap(system, polygon, Vec3(u0, 0, 0), Vec3(u0 + extent, 0, 0), oversampling);
    EXPECT_EQ(map.SamplesV, 2 * oversampling);
    EXPECT_EQ(map.NumSamples, map.SamplesU * map.SamplesV);
    EXPECT_EQ(int(map.Lixels.size()), map.NumSamples);
    return map.SamplesU;
}

TEST(LayoutLightMap, GridSizesWithTheBorderLixel)
{
    // One lixel of the standard scale is 0.25 texture units.
    EXPECT_EQ(LinesFor(0, 0), 2);
    EXPECT_EQ(LinesFor(0, 0.1f), 3);
    EXPECT_EQ(LinesFor(0, 0.25f), 3);
    EXPECT_EQ(LinesFor(0, 0.3f), 4);
    EXPECT_EQ(LinesFor(1, 1), 6); // 0.75 .. 2.0
    EXPECT_EQ(LinesFor(0, 0, 2), 4);
    EXPECT_EQ(LinesFor(1, 1, 3), 18);
}

TEST(LayoutLightMap, GridPositionsAndOversampling)
{
    TextureSystem system = FloorSystem(64, Vec3(0.1, 0.2, 0.3));
    FacePolygon polygon = Polygon(UnitSquare(true));
    LightMap one = LayoutLightMap(system, polygon, Vec3(0, 0, 0), Vec3(1, 1, 0), 1);
    LightMap two = LayoutLightMap(system, polygon, Vec3(0, 0, 0), Vec3(1, 1, 0), 2);
    EXPECT_EQ(one.OriginU, -0.25f);
    EXPECT_EQ(one.OriginV, -0.25f);
    EXPECT_FLOAT_EQ(one.Origin.x(), -16);
    EXPECT_FLOAT_EQ(one.Origin.y(), -16);
    EXPECT_EQ(one.SamplesU, 6);
    EXPECT_EQ(two.SamplesU, 12);
    EXPECT_EQ(two.SamplesV, 12);
    EXPECT_EQ(two.OriginU, one.OriginU);
    // Lixel (k, r) lies k and r lixels (16 units, 8 with oversampling 2)
    // from the origin.
    const Lixel& a = one.Lixels[2 * one.SamplesU + 3];
    EXPECT_FLOAT_EQ(a.U, 0.5f);
    EXPECT_FLOAT_EQ(a.V, 0.25f);
    EXPECT_NEAR(a.GridPosition.x(), 32, 1e-4);
    EXPECT_NEAR(a.GridPosition.y(), 16, 1e-4);
    EXPECT_NEAR(a.GridPosition.z(), 0, 1e-4);
    const Lixel& b = two.Lixels[5 * two.SamplesU + 7];
    EXPECT_NEAR(b.GridPosition.x(), -16 + 7 * 8, 1e-4);
    EXPECT_NEAR(b.GridPosition.y(), -16 + 5 * 8, 1e-4);
    EXPECT_FLOAT_EQ(b.Color.y(), 0.2f);
    EXPECT_EQ(a.Coverage, Inside);
    EXPECT_EQ(a.Position.x(), a.GridPosition.x());
}

TEST(LayoutLightMap, GridTooLargeToCountIsAnAllocationFailure)
{
    TextureSystem system = FloorSystem(64);
    FacePolygon polygon = Polygon(UnitSquare(true));
    // 46341 lines each way is the first square grid past 2^31 - 1 lixels;
    // 50002 lines would wrap to a negative count, 4e7 + 2 lines to a count
    // far smaller than the grid, and 4e9 lines do not fit an int; with
    // oversampling 2, 24002 lines become 48004.
    struct Case {
        float extent;
        int oversampling;
    } cases[] = {{11584.75f, 1}, {12500, 1}, {1e7f, 1}, {1e9f, 1}, {6000, 2}};
    for (const Case& c : cases)
        EXPECT_THROW(LayoutLightMap(system, polygon, Vec3(0, 0, 0), Vec3(c.extent, c.extent, 0),
                                    c.oversampling),
                     std::bad_alloc)
            << c.extent;
    // A long, narrow grid of the same length is laid out.
    LightMap narrow = LayoutLightMap(system, polygon, Vec3(0, 0, 0), Vec3(11584.5f, 0, 0), 1);
    EXPECT_EQ(narrow.SamplesU, 46340);
    EXPECT_EQ(narrow.SamplesV, 2);
    EXPECT_EQ(narrow.NumSamples, 92680);
}

TEST(LayoutLightMap, BadSystemGivesNoGrid)
{
    TextureSystem system;
    system.bad = 1;
    FacePolygon polygon = Polygon(UnitSquare(true));
    LightMap map = LayoutLightMap(system, polygon, Vec3(2, 3, 0), Vec3(4, 5, 0), 1);
    EXPECT_EQ(map.NumSamples, 0);
    EXPECT_EQ(map.SamplesU, 0);
    EXPECT_TRUE(map.Lixels.empty());
    EXPECT_EQ(map.OriginU, 2);
    EXPECT_EQ(map.OriginV, 3);
    EXPECT_EQ(map.Bad, 1);
}

// Distance from p to the triangle (0,0), (0,100), (100,0) in the plane.
double TriangleDistance(double x, double y)
{
    if (x >= 0 && y >= 0 && x + y <= 100)
        return 0;
    auto segment = [&](double ax, double ay, double bx, double by) {
        double ex = bx - ax, ey = by - ay;
        double t = ((x - ax) * ex + (y - ay) * ey) / (ex * ex + ey * ey);
        t = t < 0 ? 0 : (t > 1 ? 1 : t);
        return std::hypot(x - (ax + t * ex), y - (ay + t * ey));
    };
    double d = segment(0, 0, 0, 100);
    d = std::min(d, segment(0, 100, 100, 0));
    return std::min(d, segment(100, 0, 0, 0));
}

TEST(LayoutLightMap, CoverageAgainstTheDistanceToThePolygon)
{
    // One texture unit per world unit: a lixel every 16 units.
    TextureSystem system = FloorSystem(1);
    FacePolygon polygon = Polygon({{0, 0, 0}, {0, 100, 0}, {100, 0, 0}});
    LightMap map = LayoutLightMap(system, polygon, Vec3(0, 0, 0), Vec3(100, 100, 0), 1);
    ASSERT_EQ(map.SamplesU, 9); // -16 .. 112
    int counts[3] = {0, 0, 0};
    for (const Lixel& lixel : map.Lixels) {
        double d = TriangleDistance(lixel.U, lixel.V);
        int want = d < 1.0 / 64 ? Inside : (d <= std::sqrt(512.0) ? Near : Outside);
        EXPECT_EQ(lixel.Coverage, want) << lixel.U << " " << lixel.V;
        counts[want]++;
        if (want == Outside) {
            EXPECT_EQ(lixel.Position.Len(), 0);
            continue;
        }
        // Lit on the polygon: at the grid point, or d away from it.
        EXPECT_NEAR(Distance(lixel.Position, lixel.GridPosition), d, 1e-3);
        EXPECT_LE(TriangleDistance(lixel.Position.x(), lixel.Position.y()), 1e-3);
    }
    EXPECT_GT(counts[Inside], 0);
    EXPECT_GT(counts[Near], 0);
    EXPECT_GT(counts[Outside], 0);
    // The grid point (64, 48) lies 8.49 units beyond the long edge.
    const Lixel& near = map.Lixels[4 * map.SamplesU + 5];
    EXPECT_EQ(near.U, 64);
    EXPECT_EQ(near.V, 48);
    EXPECT_EQ(near.Coverage, Near);
    EXPECT_NEAR(near.Position.x(), 58, 1e-4);
    EXPECT_NEAR(near.Position.y(), 42, 1e-4);
}

TEST(LayoutLightMap, TenUnitsOutIsNearThirtyIsOutside)
{
    TextureSystem system = FloorSystem(1);
    FacePolygon polygon = Polygon({{10, 0, 0}, {10, 100, 0}, {100, 100, 0}, {100, 0, 0}});
    // The face's bounds are given wider than its polygon so that the first
    // grid column (16 below the minimum u) lies 10 or 30 units outside it.
    const int row = 3; // v = -6 + 3 * 16 = 42
    LightMap tenOut = LayoutLightMap(system, polygon, Vec3(16, 10, 0), Vec3(100, 100, 0), 1);
    const Lixel& ten = tenOut.Lixels[row * tenOut.SamplesU + 0];
    EXPECT_EQ(ten.U, 0);
    EXPECT_EQ(ten.V, 42);
    EXPECT_EQ(ten.Coverage, Near);
    EXPECT_NEAR(ten.Position.x(), 10, 1e-4);
    EXPECT_NEAR(ten.Position.y(), 42, 1e-4);
    LightMap thirtyOut = LayoutLightMap(system, polygon, Vec3(-4, 10, 0), Vec3(100, 100, 0), 1);
    const Lixel& thirty = thirtyOut.Lixels[row * thirtyOut.SamplesU + 0];
    EXPECT_EQ(thirty.U, -20);
    EXPECT_EQ(thirty.Coverage, Outside);
    EXPECT_EQ(thirty.Position.Len(), 0);
    EXPECT_EQ(thirty.Normal.Len(), 0);
    EXPECT_EQ(thirtyOut.Lixels[row * thirtyOut.SamplesU + 1].Coverage, Near); // 14 out
}

TEST(LayoutLightMap, CoverageBoundsAndThePointWhereInsideLixelsAreLit)
{
    // One texture unit per world unit; the bounds put grid column 0 (and,
    // for the corner cases, row 0) at 0, 16 below the given minimum.
    TextureSystem system = FloorSystem(1);
    struct Case {
        float x0, y0; // lower corner of the square polygon, up to 100
        int coverage; // of grid point (0, 0), or (0, 32) on row 3
        float litX, litY;
    } cases[] = {
        {1.0f / 128, -100, Inside, 1.0f / 128, 32}, // nearer than 1/64: moved onto the edge
        {1.0f / 64, -100, Near, 1.0f / 64, 32},     // exactly 1/64
        {16, 16, Near, 16, 16},                     // exactly sqrt(512) from the corner
        {16, 16.01f, Outside, 0, 0},                // just beyond
    };
    for (const Case& c : cases) {
        FacePolygon polygon =
            Polygon({{c.x0, c.y0, 0}, {c.x0, 100, 0}, {100, 100, 0}, {100, c.y0, 0}});
        bool corner = c.y0 > 0;
        LightMap map =
            LayoutLightMap(system, polygon, Vec3(16, corner ? 16 : 0, 0), Vec3(100, 100, 0), 1);
        const Lixel& lixel = map.Lixels[(corner ? 0 : 3) * map.SamplesU];
        EXPECT_EQ(lixel.U, 0) << c.x0 << " " << c.y0;
        EXPECT_EQ(lixel.Coverage, c.coverage) << c.x0 << " " << c.y0;
        EXPECT_NEAR(lixel.Position.x(), c.litX, 1e-5) << c.x0 << " " << c.y0;
        EXPECT_NEAR(lixel.Position.y(), c.litY, 1e-4) << c.x0 << " " << c.y0;
        EXPECT_EQ(lixel.GridPosition.x(), 0) << c.x0 << " " << c.y0;
    }
}

// ---------------------------------------------------------------------------
// Normals

FaceNormalData SquareNormals(const Vec3 normals[4])
{
    Vec3 points[4] = {{0, 0, 0}, {0, 64, 0}, {64, 64, 0}, {64, 0, 0}};
    FaceNormalData data;
    BuildFaceNormalData(data, points, normals, 4);
    return data;
}

TEST(InterpolateNormal, NearAVertexTakesItsNormalUnchanged)
{
    Vec3 normals[4] = {{0, 0, 2}, {0.6, 0, 0.8}, {0, 0.6, 0.8}, {0, 0, 1}};
    FaceNormalData data = SquareNormals(normals);
    Vec3 n = InterpolateNormal(data, Vec3(0.5, 0.5, 0), Vec3(0, 0, 1));
    EXPECT_EQ(n.z(), 2); // not normalised
    n = InterpolateNormal(data, Vec3(0.3, 63.4, 0), Vec3(0, 0, 1));
    EXPECT_EQ(n.x(), 0.6f);
}

TEST(InterpolateNormal, OnAnEdgeBlendsItsEnds)
{
    Vec3 normals[4] = {{0, 0, 1}, {1, 0, 0}, {0, 0, 1}, {0, 0, 1}};
    FaceNormalData data = SquareNormals(normals);
    // A quarter along edge 0 (from (0,0) to (0,64)).
    Vec3 n = InterpolateNormal(data, Vec3(0, 16, 0), Vec3(0, 0, 1));
    double len = std::hypot(0.25, 0.75);
    EXPECT_NEAR(n.x(), 0.25 / len, 1e-6);
    EXPECT_NEAR(n.z(), 0.75 / len, 1e-6);
}

TEST(InterpolateNormal, InsideWeighsTheNearerEdges)
{
    Vec3 flat[4] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    FaceNormalData data = SquareNormals(flat);
    Vec3 n = InterpolateNormal(data, Vec3(20, 30, 0), Vec3(1, 0, 0));
    EXPECT_FLOAT_EQ(n.z(), 1);
    // Edge 1 (y = 64) tilted: the centre gets a blend of all four edges.
    Vec3 tilted[4] = {{0, 0, 1}, {0, 1, 0}, {0, 1, 0}, {0, 0, 1}};
    data = SquareNormals(tilted);
    Vec3 c = InterpolateNormal(data, Vec3(32, 32, 0), Vec3(0, 0, 1));
    EXPECT_NEAR(c.Len(), 1, 1e-6);
    // Edges 0 and 2 blend to 45 degrees at their middles, edge 1 is +y and
    // edge 3 +z, all 32 away: the mean lies at 45 degrees.
    EXPECT_NEAR(c.y(), std::sqrt(0.5), 1e-6);
    EXPECT_NEAR(c.z(), std::sqrt(0.5), 1e-6);
}

TEST(InterpolateNormal, EdgesReachOneFifthOfAUnitBeyondTheirEnds)
{
    Vec3 normals[4] = {{0, 0, 1}, {1, 0, 0}, {0, 0, 1}, {0, 0, 1}};
    FaceNormalData data = SquareNormals(normals);
    const Vec3 faceNormal(0, 1, 0);
    // 0.15 beyond the end (0, 64) of edge 0, 2 units to its side: edge 0
    // (t = 1.00234, 2 away) and edge 2 (t = -0.00234, 66 away) blend.
    double t = 64.15 / 64;
    double len = std::hypot(t, 1 - t);
    double n0x = t / len, n0z = (1 - t) / len;
    double w0 = 1 / (4 + 0.01), w2 = 1 / (66.0 * 66 + 0.01);
    double x = w0 * n0x, z = w0 * n0z + w2;
    Vec3 n = InterpolateNormal(data, Vec3(-2, 64.15, 0), faceNormal);
    EXPECT_NEAR(n.x(), x / std::hypot(x, z), 1e-5);
    EXPECT_NEAR(n.z(), z / std::hypot(x, z), 1e-5);
    EXPECT_EQ(n.y(), 0);
    // 0.25 beyond (t = 1.0039, past 1 + 0.2 / 64): no edge reaches it.
    n = InterpolateNormal(data, Vec3(-2, 64.25, 0), faceNormal);
    EXPECT_EQ(n.x(), 0);
    EXPECT_EQ(n.y(), 1);
    EXPECT_EQ(n.z(), 0);
}

TEST(SetLixelNormals, FlatOrInterpolatedForLixelsOfTheFace)
{
    TextureSystem system = FloorSystem(64);
    FacePolygon polygon = Polygon(UnitSquare(true));
    LightMap map = LayoutLightMap(system, polygon, Vec3(0, 0, 0), Vec3(1, 1, 0), 1);
    SetLixelNormals(map, Vec3(0, 0, 1), nullptr);
    for (const Lixel& lixel : map.Lixels)
        EXPECT_EQ(lixel.Normal.z(), 1);
    Vec3 normals[4] = {{0, 0.6, 0.8}, {0, 0.6, 0.8}, {0, 0.6, 0.8}, {0, 0.6, 0.8}};
    FaceNormalData data = SquareNormals(normals);
    SetLixelNormals(map, Vec3(0, 0, 1), &data);
    const Lixel& corner = map.Lixels[1 * map.SamplesU + 1]; // at (0, 0)
    EXPECT_EQ(corner.Normal.y(), 0.6f);
}

} // namespace
