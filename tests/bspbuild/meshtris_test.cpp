/*
 * Feeds small hand-made meshes to AddMeshTriangles and checks what it appends to an empty
 * BspLevel. A triangle refers by index to its corners in level.verts and to its plane in
 * level.planes, so the checks follow those indices. A plane record may face against the triangle
 * that uses it, and normal_agree says which way round it is. The cases cover corner normals,
 * corner order, dropped faces and the sharing of vertices and planes.
 */
#include "meshtris.h"
#include "tn1fixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A roof: two faces meeting along the ridge y = 0 at height 64, each
// sloping down by 64 over 64 units, both counter-clockwise from above.
const std::vector<Vec3> ROOF = {
    {0, -64, 0}, {64, -64, 0}, {64, 0, 64}, {0, 0, 64}, {64, 64, 0}, {0, 64, 0}};
// Both faces index vertices 2 and 3, the ends of the ridge, so those corners are the ones
// smoothing can average.
const std::vector<std::array<int, 3>> ROOF_FACES = {{0, 1, 2}, {3, 2, 4}};

Vec3 NormalAt(const BspLevel& level, const Vec3& pos, const Vec3& faceNormal)
{
    // The corner at pos of the triangle whose plane faces along faceNormal.
    for (const BspTriangle& tri : level.triangles) {
        const BspPlane& plane = level.planes[tri.plane];
        // With normal_agree 0 the stored normal points out of the back, so it is turned round
        // before comparing. The two roof faces stand at right angles, dot 0, so 0.99 picks just
        // one.
        Vec3 front = plane.normal * (tri.normal_agree ? 1.0 : -1.0);
        if (Dot(front, faceNormal) < 0.99)
            continue;
        for (int v : tri.v)
            if (Length(level.verts[v].pos - pos) == 0.0)
                return level.verts[v].normal;
    }
    ADD_FAILURE() << "no such corner";
    return {};
}

struct SmoothCase {
    int groupA, groupB;
    bool smooth;
};

TEST(MeshTriangles, RidgeNormalsFollowSharedSmoothingBits)
{
    const double s = std::sqrt(0.5);
    const Vec3 southFace{0, -s, s};
    // Groups are bit masks: 3 and 2 share bit 2 and smooth, while 1 and 2 share none. Two zeros
    // are equal but have no bit in common, so the edge stays sharp.
    const SmoothCase cases[] = {
        {0, 0, false}, {1, 1, true}, {1, 2, false}, {3, 2, true}, {1, 0, false}};
    for (const SmoothCase& c : cases) {
        BspLevel level;
        AddMeshTriangles(level, MakeMeshInput(ROOF, ROOF_FACES, {c.groupA, c.groupB}));
        ASSERT_EQ(level.triangles.size(), 2u);
        Vec3 ridge = NormalAt(level, {64, 0, 64}, southFace);
        if (c.smooth) {
            EXPECT_NEAR(ridge.z, 1.0, 1e-5) << c.groupA << " " << c.groupB;
            EXPECT_NEAR(ridge.y, 0.0, 1e-5);
        } else {
            EXPECT_NEAR(ridge.y, -s, 1e-5) << c.groupA << " " << c.groupB;
            EXPECT_NEAR(ridge.z, s, 1e-5);
        }
        // A corner that only one face touches keeps that face's normal.
        Vec3 eave = NormalAt(level, {64, -64, 0}, southFace);
        EXPECT_NEAR(eave.y, -s, 1e-5);
    }
}

// The mesh lists corners counter-clockwise, so 0, 1, 2 is stored as 0, 2, 1. The third corner's
// texture coordinate moves with it, and the area is 64 * 64 / 2 = 2048.
TEST(MeshTriangles, CornersAreReversedToRunClockwiseFromTheFront)
{
    BspLevel level;
    AddMeshTriangles(level, MakeMeshInput({{0, 0, 0}, {64, 0, 0}, {64, 64, 0}}, {{0, 1, 2}}, {0}));
    ASSERT_EQ(level.triangles.size(), 1u);
    const BspTriangle& tri = level.triangles[0];
    EXPECT_EQ(level.verts[tri.v[0]].pos.x, 0.0);
    EXPECT_EQ(level.verts[tri.v[1]].pos.y, 64.0); // the host's third corner
    EXPECT_EQ(level.planes[tri.plane].normal.z, 1.0);
    EXPECT_EQ(tri.normal_agree, 1);
    EXPECT_DOUBLE_EQ(tri.area, 2048.0);
    EXPECT_DOUBLE_EQ(level.verts[tri.v[1]].tu, 1.0);
}

TEST(MeshTriangles, AFloorFacingDownDisagreesWithItsPlane)
{
    BspLevel level;
    AddMeshTriangles(level, MakeMeshInput({{0, 0, 9}, {64, 64, 9}, {64, 0, 9}}, {{0, 1, 2}}, {0}));
    const BspTriangle& tri = level.triangles[0];
    EXPECT_EQ(level.planes[tri.plane].normal.z, 1.0);
    EXPECT_EQ(level.planes[tri.plane].nDotp, 9.0);
    EXPECT_EQ(tri.normal_agree, 0);
    EXPECT_EQ(level.verts[tri.v[0]].normal.z, -1.0);
}

// Face 0 has three corners on one line and face 2 names vertex 1 twice. Both have no area and so
// no normal.
TEST(MeshTriangles, DegenerateFacesAreDroppedAndCounted)
{
    BspLevel level;
    MeshInput mesh = MakeMeshInput({{0, 0, 0}, {64, 0, 0}, {128, 0, 0}, {64, 64, 0}},
                                   {{0, 1, 2}, {0, 1, 3}, {1, 1, 3}}, {0, 0, 0});
    AddMeshTriangles(level, mesh);
    EXPECT_EQ(level.triangles.size(), 1u);
    EXPECT_EQ(level.stats.degenerate, 2);
}

TEST(MeshTriangles, CoplanarFacesShareCornerVertices)
{
    BspLevel level;
    AddMeshTriangles(level, MakeMeshInput({{0, 0, 0}, {64, 0, 0}, {64, 64, 0}, {0, 64, 0}},
                                          {{0, 1, 2}, {0, 2, 3}}, {0, 0}));
    // Six corners become four vertices because the two on the diagonal agree in position, normal
    // and texture coordinates.
    EXPECT_EQ(level.verts.size(), 4u);
    EXPECT_EQ(level.planes.size(), 1u);
}

} // namespace
