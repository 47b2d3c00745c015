// The host layer's value types: transforms, boxes, meshes and their render
// normals, bitmaps and their filtered lookups, file times.
#include <gtest/gtest.h>

#include <fstream>

#include "host/bitmap.h"
#include "host/hostsystem.h"
#include "host/mesh.h"
#include "meshtest.h"

namespace {

void ExpectNear(const Point3& a, const Point3& b)
{
    // The tolerance covers float rounding from sines, square roots and matrix products. Tests with
    // exact values use EXPECT_EQ instead.
    EXPECT_NEAR(a.x, b.x, 1e-5f);
    EXPECT_NEAR(a.y, b.y, 1e-5f);
    EXPECT_NEAR(a.z, b.z, 1e-5f);
}

TEST(HostGeometry, TransformsComposeLeftToRight)
{
    Matrix3 tm =
        ScaleMatrix(Point3(2, 3, 4)) * RotateZMatrix(1.5707963f) * TransMatrix(Point3(10, 0, 0));
    // Scale first, then a quarter turn about z, then the move.
    ExpectNear(Point3(1, 0, 0) * tm, Point3(10, 2, 0));
    // (0, 1, 0) scales to (0, 3, 0), turns to (-3, 0, 0) and moves to (7, 0, 0). In another order
    // the 3 or the 10 would land elsewhere.
    ExpectNear(Point3(0, 1, 0) * tm, Point3(7, 0, 0));
    // A vector has no position, so the scale of 4 applies but the move by 10 does not.
    ExpectNear(VectorTransform(tm, Point3(0, 0, 1)), Point3(0, 0, 4));
    ExpectNear(tm.GetTrans(), Point3(10, 0, 0));
}

TEST(HostGeometry, InverseUndoesTheTransform)
{
    Matrix3 tm = RotateXMatrix(0.3f) * ScaleMatrix(Point3(2, 0.5f, 3)) * RotateYMatrix(-1.1f) *
                 TransMatrix(Point3(4, -5, 6));
    Matrix3 inverse = Inverse(tm);
    // Points are row vectors, so tm is applied first and its inverse second. The uneven scale
    // between two rotations means that a mere transpose would not pass.
    for (const Point3& p : {Point3(0, 0, 0), Point3(1, 2, 3), Point3(-7, 0.5f, 9)})
        ExpectNear(p * tm * inverse, p);
    // Scaling y by 0 cannot be undone. Inverse then gives a matrix that leaves the point
    // unchanged, not one with infinite or NaN entries.
    Matrix3 singular = ScaleMatrix(Point3(1, 0, 1));
    ExpectNear(Point3(1, 2, 3) * Inverse(singular), Point3(1, 2, 3));
}

TEST(HostGeometry, ColumnsNoTransAndNoRot)
{
    Matrix3 tm;
    tm.SetRow(0, Point3(1, 2, 3));
    tm.SetRow(1, Point3(4, 5, 6));
    tm.SetRow(2, Point3(7, 8, 9));
    tm.SetTrans(Point3(10, 11, 12));
    // Column 1 holds the y values of all four rows, with the translation's y in w.
    Point4 column = tm.GetColumn(1);
    EXPECT_EQ(column.x, 2);
    EXPECT_EQ(column.y, 5);
    EXPECT_EQ(column.z, 8);
    EXPECT_EQ(column.w, 11);
    // NoRot changes the matrix in place, so it works on a copy and leaves tm for the NoTrans
    // check.
    Matrix3 placed = tm;
    placed.NoRot();
    // The three axis rows become the identity and the translation stays: (1, 1, 1) + (10, 11, 12).
    EXPECT_EQ(Point3(1, 1, 1) * placed, Point3(11, 12, 13));
    tm.NoTrans();
    EXPECT_EQ(tm.GetTrans(), Point3(0, 0, 0));
    EXPECT_EQ(tm.GetRow(2), Point3(7, 8, 9));
}

TEST(HostGeometry, Boxes)
{
    Box3 box;
    EXPECT_TRUE(box.IsEmpty());
    // Adding an empty box must change nothing; its placeholder corners may not leak into the
    // result.
    box += Box3();
    EXPECT_TRUE(box.IsEmpty());
    box += Point3(1, -2, 3);
    box += Point3(-1, 4, 0);
    EXPECT_FALSE(box.IsEmpty());
    EXPECT_EQ(box.Min(), Point3(-1, -2, 0));
    EXPECT_EQ(box.Max(), Point3(1, 4, 3));
    EXPECT_EQ(box.Center(), Point3(0, 1, 1.5f));
}

TEST(HostMesh, FaceNormalsAndBounds)
{
    Mesh mesh = BoxMesh(Point3(0, 0, 0), Point3(1, 2, 3));
    // Face normals are computed here, so this call has to come before getFaceNormal.
    mesh.buildRenderNormals();
    const Point3 sides[6] = {Point3(0, 0, -1), Point3(0, 0, 1), Point3(0, -1, 0),
                             Point3(1, 0, 0),  Point3(0, 1, 0), Point3(-1, 0, 0)};
    for (int f = 0; f < 12; ++f)
        EXPECT_EQ(mesh.getFaceNormal(f), sides[f / 2]) << f;
    Box3 box = mesh.getBoundingBox();
    EXPECT_EQ(box.Min(), Point3(0, 0, 0));
    EXPECT_EQ(box.Max(), Point3(1, 2, 3));
    // With a matrix given by pointer, the box is that of the transformed vertices; the corner at
    // the origin moves to (5, 5, 5).
    Matrix3 move = TransMatrix(Point3(5, 5, 5));
    EXPECT_EQ(mesh.getBoundingBox(&move).Min(), Point3(5, 5, 5));
}

TEST(HostMesh, RenderNormalsPerSmoothingGroup)
{
    Mesh mesh = BoxMesh(Point3(0, 0, 0), Point3(1, 1, 1));
    for (Face& face : mesh.faces)
        face.smoothingGroup = 1;
    mesh.faces[2].smoothingGroup = mesh.faces[3].smoothingGroup = 2; // the top
    mesh.faces[0].smoothingGroup = mesh.faces[1].smoothingGroup = 0; // the bottom: unsmoothed
    mesh.buildRenderNormals();
    // Vertex 0: bottom (no group), two front faces, one left face; face
    // normals are summed per face, not weighted by angle.
    ASSERT_EQ(mesh.getVertexNormals(0).NormalCount(), 1);
    // The normals of faces 4 and 5 (front) and 10 (left) add up to (-1, -2, 0). Faces in group 0
    // add no entry, so the count stays 1.
    ExpectNear(mesh.getVertexNormals(0).normals[0].getNormal(), Normalize(Point3(-1, -2, 0)));
    // Vertex 4: the top (group 2, met first in face order), then one front
    // and two left faces in group 1.
    ASSERT_EQ(mesh.getVertexNormals(4).NormalCount(), 2);
    // The order of the entries is part of the contract, because the scene text export looks at no
    // more than the first three.
    EXPECT_EQ(mesh.getVertexNormals(4).normals[0].getSmoothingGroup(), 2u);
    EXPECT_EQ(mesh.getVertexNormals(4).normals[1].getSmoothingGroup(), 1u);
    ExpectNear(mesh.getVertexNormals(4).normals[0].getNormal(), Point3(0, 0, 1));
    ExpectNear(mesh.getVertexNormals(4).normals[1].getNormal(), Normalize(Point3(-2, -1, 0)));
}

TEST(HostMesh, DegenerateFaceHasZeroNormal)
{
    Mesh mesh;
    mesh.resizeVerts(3);
    mesh.resizeFaces(1);
    // The points lie on one line, so the cross product is zero. Normalising it must give zero, as
    // a NaN would fail the exact comparison below.
    mesh.verts = {Point3(0, 0, 0), Point3(1, 1, 1), Point3(2, 2, 2)};
    mesh.faces[0].v[1] = 1;
    mesh.faces[0].v[2] = 2;
    mesh.buildRenderNormals();
    EXPECT_EQ(mesh.getFaceNormal(0), Point3(0, 0, 0));
}

// The list runs row by row and needs w * h entries. Red alone varies, and alpha is full, so the
// tests can follow a single channel.
Bitmap MakeBitmap(int w, int h, const std::vector<WORD>& reds)
{
    std::vector<BitmapColor64> pixels;
    for (WORD r : reds)
        pixels.push_back(BitmapColor64{r, 0, 0, 0xFFFF});
    return Bitmap(BitmapStorage(w, h, false, pixels));
}

TEST(HostBitmap, FilteredLookupAveragesTheCoveredArea)
{
    Bitmap bitmap = MakeBitmap(4, 1, {0, 1000, 2000, 4000});
    BitmapColor64 c;
    struct Case {
        float u, du;
        WORD red;
    };
    // The window is centred on u and du wide, both as fractions of the row. For u 0.875 and du 0.5
    // it spans pixels 2.5 to 4.5, cut at 4: (0.5 * 2000 + 4000) / 1.5 = 3333, with the fraction
    // dropped.
    const Case sum_cases[] = {
        {0.125f, 0.01f, 0},       // inside pixel 0
        {0.5f, 0.25f, 1500},      // half of pixel 1, half of pixel 2
        {0.5f, 1.0f, 1750},       // the whole row
        {0.875f, 0.5f, 3333},     // half of pixel 2, all of pixel 3; the rest is off the edge
        {0.46875f, 0.125f, 1250}, // pixels 1 and 2 covered 3 : 1
    };
    bitmap.SetFilter(BITMAP_FILTER_AREA);
    for (const Case& k : sum_cases) {
        bitmap.GetFiltered(k.u, 0.5f, k.du, 0.1f, &c);
        EXPECT_EQ(c.r, k.red) << k.u << " " << k.du;
        // Averaging divides by the area actually covered, so full alpha stays full even where the
        // window leaves the picture.
        EXPECT_EQ(c.a, 0xFFFF);
    }
    bitmap.SetFilter(BITMAP_FILTER_NEAREST);
    // This filter ignores the window size: 0.5 * 4 = 2 picks pixel 2, although the window covers
    // the whole row.
    bitmap.GetFiltered(0.5f, 0.5f, 1.0f, 1.0f, &c);
    EXPECT_EQ(c.r, 2000);
}

TEST(HostBitmap, LinearPixels)
{
    Bitmap bitmap = MakeBitmap(2, 2, {1, 2, 3, 4});
    BitmapColor64 row[2];
    ASSERT_EQ(bitmap.Storage()->GetLinearPixels(0, 1, 2, row), 1);
    EXPECT_EQ(row[0].r, 3);
    EXPECT_EQ(row[1].r, 4);
    // A run that leaves the picture fails as a whole with 0: here two pixels from x 1 in a row of
    // two, and below a row past the last one.
    EXPECT_EQ(bitmap.Storage()->GetLinearPixels(1, 0, 2, row), 0);
    EXPECT_EQ(bitmap.Storage()->GetLinearPixels(0, 2, 1, row), 0);
}

TEST(HostFiles, FindFirstFileAndTimes)
{
    TempDir dir;
    std::string path = dir.Path("a.txt");
    WIN32_FIND_DATA data;
    EXPECT_EQ(FindFirstFile(path.c_str(), &data), INVALID_HANDLE_VALUE);
    // The unnamed stream is destroyed at the end of the statement, so the file is closed before it
    // is looked up.
    std::ofstream(path) << "x";
    HANDLE found = FindFirstFile(path.c_str(), &data);
    ASSERT_NE(found, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(FindClose(found));
    // The fields are low part, then high part. The early time has the larger low part, so a
    // comparison that looked at it first would give the wrong order.
    FILETIME early{5, 1}, late{4, 2};
    EXPECT_EQ(CompareFileTime(&early, &late), -1);
    EXPECT_EQ(CompareFileTime(&late, &early), 1);
    EXPECT_EQ(CompareFileTime(&early, &early), 0);
    // A time after 2020 (in 100 ns units since 1601).
    EXPECT_GT(data.ftCreationTime.dwHighDateTime, 0x01D5C000u);
}

TEST(HostFiles, NoHostSystemMeansNoDesktop)
{
    // Fatal, because the calls below are checked for the case that no host is installed. Each must
    // return its null, zero or FALSE value instead of reaching through the missing host.
    ASSERT_EQ(GetHostSystem(), nullptr);
    EXPECT_EQ(MessageBox(nullptr, "x", "y", MB_OK), 0);
    EXPECT_EQ(GetActiveWindow(), nullptr);
    EXPECT_EQ(TheManager(), nullptr);
    BitmapInfo info("x.png");
    EXPECT_EQ(BMMGetFullFilename(&info), FALSE);
}

} // namespace
