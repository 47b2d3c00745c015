/*
 * Cuts hand-placed triangles in the plane z = 0 with axis-aligned planes and checks the pieces
 * SplitTriangle produces. A test builds its triangle with Triangle, lets Distances fill in the
 * corner distances that SplitTriangle takes as input, then inspects the front and back lists.
 * Triangles name their corners by index into level.verts, so one level has to serve for a whole
 * test.
 */
#include "meshtris.h"
#include "planes.h"
#include "split.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Texture coordinates are a fixed linear function of position, so a corner made by a cut can be
// checked from its position alone: x = 16 must give tu = 0.25.
int AddVertex(BspLevel& level, Vec3 pos, Vec3 normal)
{
    BspVertex v;
    v.pos = pos;
    v.normal = normal;
    v.tu = pos.x / 64;
    v.tv = pos.y / 64;
    return FindOrAddVertex(level, v);
}

// Triangle a, b, c in the plane z = 0, clockwise seen from +z.
BspTriangle Triangle(BspLevel& level, Vec3 a, Vec3 b, Vec3 c)
{
    BspTriangle tri;
    tri.v[0] = AddVertex(level, a, {0, 0, 1});
    tri.v[1] = AddVertex(level, b, {0, 0, 1});
    tri.v[2] = AddVertex(level, c, {0, 0, 1});
    tri.plane = FindOrAddPlane(level, {0, 0, 1}, 0.0, &tri.normal_agree);
    tri.area = 0.5 * Length(TriangleCross(a, b, c));
    tri.texture = 3;
    return tri;
}

void Distances(const BspLevel& level, const BspTriangle& tri, const BspPlane& plane, double* dist)
{
    for (int k = 0; k < 3; k++)
        dist[k] = PlaneDistance(plane, level.verts[tri.v[k]].pos);
}

// Twice the signed area seen from +z, negative for a clockwise triangle: (-64,0), (0,128), (64,0)
// gives -16384.
double Winding(const BspLevel& level, const BspTriangle& tri)
{
    return TriangleCross(
               level.verts[tri.v[0]].pos, level.verts[tri.v[1]].pos, level.verts[tri.v[2]].pos)
        .z;
}

TEST(Split, PiecesCoverTheTriangleWithItsWindingAndAttributes)
{
    BspLevel level;
    BspTriangle tri = Triangle(level, {-64, 0, 0}, {0, 128, 0}, {64, 0, 0});
    // The corners lie at -80, -16 and 48 from this plane, so one corner is cut off: a front
    // triangle of area 2304 and a back quad of area 5888, which takes two triangles.
    BspPlane plane{{1, 0, 0}, 16.0};
    double dist[3];
    Distances(level, tri, plane, dist);
    std::vector<BspTriangle> front, back;
    SplitTriangle(level, tri, plane, dist, front, back);
    ASSERT_EQ(front.size(), 1u);
    ASSERT_EQ(back.size(), 2u);
    double area = 0;
    for (const auto* side : {&front, &back})
        for (const BspTriangle& piece : *side) {
            area += piece.area;
            EXPECT_LT(Winding(level, piece), 0.0);
            EXPECT_EQ(piece.texture, 3);
            EXPECT_EQ(piece.plane, tri.plane);
        }
    EXPECT_NEAR(area, tri.area, 1e-3);
    // New corners lie on the plane with interpolated texture coordinates.
    for (const BspTriangle& piece : front)
        for (int v : piece.v) {
            const BspVertex& vertex = level.verts[v];
            EXPECT_GE(vertex.pos.x, 16.0 - 1e-9);
            EXPECT_NEAR(vertex.tu, vertex.pos.x / 64, 1e-5);
            EXPECT_NEAR(Length(vertex.normal), 1.0, 1e-6);
        }
}

TEST(Split, ACornerOnThePlaneGivesOneTriangleEachSide)
{
    BspLevel level;
    BspTriangle tri = Triangle(level, {0, 0, 0}, {-64, 64, 0}, {64, 64, 0});
    // The distances are -0.05, -64.05 and 63.95. If the first corner counted as behind the plane
    // instead of on it, the back would be a quad and give two triangles.
    BspPlane plane{{1, 0, 0}, 0.05}; // within ON_EPSILON of the first corner
    double dist[3];
    Distances(level, tri, plane, dist);
    std::vector<BspTriangle> front, back;
    SplitTriangle(level, tri, plane, dist, front, back);
    EXPECT_EQ(front.size(), 1u);
    EXPECT_EQ(back.size(), 1u);
}

TEST(Split, NeighboursSharingAnEdgeShareItsCutPoint)
{
    BspLevel level;
    // Two triangles over the edge (0,0)-(64,64), walked in opposite directions.
    BspTriangle a = Triangle(level, {0, 0, 0}, {0, 64, 0}, {64, 64, 0});
    BspTriangle b = Triangle(level, {0, 0, 0}, {64, 64, 0}, {64, 0, 0});
    BspPlane plane{{0, 1, 0}, 20.0};
    std::vector<BspTriangle> front, back;
    double dist[3];
    Distances(level, a, plane, dist);
    SplitTriangle(level, a, plane, dist, front, back);
    // Counted after a is cut, so it already includes (20,20) on the shared diagonal. b walks that
    // edge from the other end and must arrive at the same vertex.
    size_t before = level.verts.size();
    Distances(level, b, plane, dist);
    SplitTriangle(level, b, plane, dist, front, back);
    // b adds only the point on its own edge (64,0)-(64,64).
    EXPECT_EQ(level.verts.size(), before + 1);
}

TEST(Split, SliversAreDroppedAndCounted)
{
    BspLevel level;
    // A needle: cutting 0.15 off its tip leaves a piece of about 2e-6
    // square units in front, which is dropped.
    BspTriangle tri = Triangle(level, {0, 0, 0}, {0, 0.01, 0}, {64, 0, 0});
    BspPlane plane{{1, 0, 0}, 63.85};
    double dist[3];
    Distances(level, tri, plane, dist);
    std::vector<BspTriangle> front, back;
    SplitTriangle(level, tri, plane, dist, front, back);
    EXPECT_TRUE(front.empty());
    EXPECT_GE(level.stats.slivers, 1);
    ASSERT_FALSE(back.empty());
    double kept = 0;
    for (const BspTriangle& piece : back) {
        EXPECT_GE(piece.area, DEGENERATE_AREA);
        kept += piece.area;
    }
    // A dropped piece takes its area with it, so the sum may fall slightly short of the whole.
    EXPECT_NEAR(kept, tri.area, 2 * DEGENERATE_AREA);
}

} // namespace
