// Smoothing groups read off a scene file's vertex normals: flat faces get
// none, faces that share a normal at a vertex share a group, and smooth
// patches that meet at a hard edge get different groups.
#include <gtest/gtest.h>

#include "scenefile/meshconvert.h"

namespace {

// A strip of quads along x, bent upwards at x = 1: two triangles per quad,
// vertex 2i at (i, 0, h) and 2i+1 at (i, 1, h).
Mesh BentStrip()
{
    Mesh mesh;
    const float heights[3] = {0, 0, 1};
    for (int i = 0; i < 3; ++i) {
        mesh.verts.push_back(Point3(i, 0, heights[i]));
        mesh.verts.push_back(Point3(i, 1, heights[i]));
    }
    mesh.numVerts = 6;
    for (int q = 0; q < 2; ++q) {
        Face a, b;
        DWORD v = 2 * q;
        a.v[0] = v, a.v[1] = v + 2, a.v[2] = v + 3;
        b.v[0] = v, b.v[1] = v + 3, b.v[2] = v + 1;
        mesh.faces.push_back(a);
        mesh.faces.push_back(b);
    }
    mesh.numFaces = 4;
    return mesh;
}

std::vector<Point3> FaceNormals(const Mesh& mesh)
{
    std::vector<Point3> normals;
    for (const Face& f : mesh.faces) {
        Point3 a = mesh.verts[f.v[0]], b = mesh.verts[f.v[1]], c = mesh.verts[f.v[2]];
        Point3 n = Normalize(CrossProd(b - a, c - b));
        normals.insert(normals.end(), {n, n, n});
    }
    return normals;
}

TEST(SmoothingGroups, FlatFacesHaveNone)
{
    Mesh mesh = BentStrip();
    AssignSmoothingGroups(mesh, FaceNormals(mesh));
    for (const Face& f : mesh.faces)
        EXPECT_EQ(f.smoothingGroup, 0u);
}

TEST(SmoothingGroups, ASharedNormalMakesOnePatch)
{
    Mesh mesh = BentStrip();
    std::vector<Point3> normals = FaceNormals(mesh);
    // The vertices on the bend (2 and 3) carry the mean of both quads.
    Point3 bend = Normalize(normals[0] + normals[6]);
    for (size_t c = 0; c < normals.size(); ++c) {
        DWORD v = mesh.faces[c / 3].v[c % 3];
        if (v == 2 || v == 3)
            normals[c] = bend;
    }
    AssignSmoothingGroups(mesh, normals);
    for (const Face& f : mesh.faces)
        EXPECT_EQ(f.smoothingGroup, 1u);
}

TEST(SmoothingGroups, PatchesMeetingAtAHardEdgeDiffer)
{
    Mesh mesh = BentStrip();
    std::vector<Point3> normals = FaceNormals(mesh);
    // Each quad is curved on its own (its outer edge leans), and the bend
    // keeps one normal per side: a hard edge between two smooth patches.
    for (size_t c = 0; c < normals.size(); ++c) {
        DWORD v = mesh.faces[c / 3].v[c % 3];
        if (v == 0 || v == 1)
            normals[c] = Normalize(Point3(-0.3f, 0, 1));
        if (v == 4 || v == 5)
            normals[c] = Normalize(Point3(-1, 0, 0.3f));
    }
    AssignSmoothingGroups(mesh, normals);
    DWORD first = mesh.faces[0].smoothingGroup, second = mesh.faces[2].smoothingGroup;
    EXPECT_NE(first, 0u);
    EXPECT_NE(second, 0u);
    EXPECT_EQ(mesh.faces[1].smoothingGroup, first);
    EXPECT_EQ(mesh.faces[3].smoothingGroup, second);
    EXPECT_EQ(first & second, 0u);
}

} // namespace
