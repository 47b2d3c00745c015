/*
 * Tests the merging of coplanar triangles into convex polygon faces, using small hand-made worlds
 * on the plane z = 0. A fixture adds vertices and triangles, runs the texture passes that merging
 * relies on, then calls one of two interchangeable builders. Tests then read the results back from
 * the world, because building fills its face list, reorders its triangles and writes a face number
 * into each. Expected vertex loops depend on input order, since a face starts from the first
 * triangle still unused. One test runs the whole node tree instead of a single triangle list.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "faces.h"
#include "texsys.h"
#include "worldbuild.h"

namespace {

// A floor World: plane z = 0 facing +z, u = x / 64, v = y / 64.
struct Floor {
    // Building changes this in place, so a world can be built once; tests that need a second build
    // make or copy another fixture first.
    World world;
    int plane;
    Floor()
    {
        SetTextures(world, 1);
        plane = AddPlane(world, 0, 0, 1, 0);
    }
    // The mapping is the same for the whole floor, so triangles made from these vertices share one
    // texture system and differ only where a test makes them.
    int Vertex(float x, float y) { return AddVertexAt(world, x, y, 0, x / 64, y / 64); }
    int Triangle(int a, int b, int c) { return AddTriangleOn(world, a, b, c, plane); }
    // Texture systems and bounds, as the pipeline runs them before faces.
    void PrepareTextures()
    {
        // GoogleTest allows one stdout capture at a time, so this one has to end before a test
        // starts its own.
        testing::internal::CaptureStdout();
        BuildTextureSystems(world);
        TriangleUvBounds(world);
        testing::internal::GetCapturedStdout();
    }
    FaceRange Build() { return Build(BuildFaces); }
    // Builds the list's faces with build: BuildFaces or BuildFacesByScan.
    FaceRange Build(FaceRange (*build)(World&, int, int))
    {
        // Must come first: merging compares texture systems, and these passes assign them.
        PrepareTextures();
        return build(world, 0, world.NumTriangles);
    }
};

// Keeps order and starting vertex, so a rotated loop compares as different. Expected loops
// therefore begin at the first corner of the face's seed triangle.
std::vector<int> Loop(const Face& face)
{
    return std::vector<int>(face.Verts.begin(), face.Verts.end());
}

TEST(FaceMerging, TwoTrianglesOfASquareMakeOneFace)
{
    Floor f;
    int a = f.Vertex(0, 0), b = f.Vertex(0, 64), c = f.Vertex(64, 64), d = f.Vertex(64, 0);
    f.Triangle(a, b, c);
    f.Triangle(a, c, d);
    // Two unlike values show where the face's area comes from: it is 7, the seed's, neither the
    // sum 16 nor an area worked out from the corners.
    f.world.Triangles[0].area = 7;
    f.world.Triangles[1].area = 9;
    FaceRange range = f.Build();
    EXPECT_EQ(range.start, 0);
    ASSERT_EQ(range.count, 1);
    const Face& face = f.world.Faces[0];
    EXPECT_EQ(face.nverts, 4);
    EXPECT_EQ(Loop(face), (std::vector<int>{a, b, c, d}));
    EXPECT_FLOAT_EQ(face.area, 7);
    EXPECT_EQ(face.plane, f.plane);
    EXPECT_EQ(face.texture_system, 1);
    EXPECT_FLOAT_EQ(face.UvMax.x(), 1);
    EXPECT_FLOAT_EQ(face.UvMax.y(), 1);
    EXPECT_NEAR(face.UvArea, 64 * 64, 0.01);
    EXPECT_EQ(f.world.Triangles[0].face, 0);
    EXPECT_EQ(f.world.Triangles[1].face, 0);
}

TEST(FaceMerging, RejectedCornerTriangleSeedsTheNextFace)
{
    Floor f;
    int a = f.Vertex(0, 0), b = f.Vertex(0, 64), c = f.Vertex(64, 64), d = f.Vertex(64, 0);
    // Joining d, c, e to the square would give the loop a, b, c, e, d. Going b to c to e turns
    // from (64, 0) to (32, 64), which is counter-clockwise, so the corner at c fails.
    int e = f.Vertex(96, 128); // makes the corner at c reflex
    int x1 = f.Vertex(640, 640), x2 = f.Vertex(640, 704), x3 = f.Vertex(704, 640);
    f.Triangle(a, b, c);    // seed
    f.Triangle(x1, x2, x3); // far away
    f.Triangle(a, c, d);    // completes the square
    f.Triangle(d, c, e);    // shares c-d but would make the face concave
    FaceRange range = f.Build();
    ASSERT_EQ(range.count, 3);
    EXPECT_EQ(Loop(f.world.Faces[0]), (std::vector<int>{a, b, c, d}));
    // The far triangle came earlier in the input, yet the rejected neighbour seeds face 1 ahead of
    // it.
    EXPECT_EQ(Loop(f.world.Faces[1]), (std::vector<int>{d, c, e}));
    EXPECT_EQ(Loop(f.world.Faces[2]), (std::vector<int>{x1, x2, x3}));
    // The triangles now lie in face order.
    const int wantFirstCorner[] = {a, a, d, x1};
    const int wantFace[] = {0, 0, 1, 2};
    // Input triangles 0, 2, 3, 1 end up in slots 0 to 3, so each face owns a contiguous run.
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(f.world.Triangles[i].v1, wantFirstCorner[i]) << i;
        EXPECT_EQ(f.world.Triangles[i].face, wantFace[i]) << i;
    }
}

TEST(FaceMerging, SharedVertexOrSameDirectionEdgeStaySeparate)
{
    Floor f;
    int a = f.Vertex(0, 0), b = f.Vertex(0, 64), c = f.Vertex(64, 64);
    int d = f.Vertex(128, 64), e = f.Vertex(64, 128);
    f.Triangle(a, b, c);
    f.Triangle(c, e, d); // touches only at c
    // Neighbours join only over an edge that they run in opposite directions. Here b -> c matches
    // the first triangle's direction and c -> e the second's, so neither can take it.
    f.Triangle(b, c, e); // holds b -> c in the loop's own direction (wound the other way)
    EXPECT_EQ(f.Build().count, 3);
}

TEST(FaceMerging, EachSurfaceAttributeBlocksMerging)
{
    struct Case {
        const char* what;
        void (*change)(Triangle&);
    };
    const Case cases[] = {
        {"smoothing_group", [](Triangle& t) { t.smoothing_group = 2; }},
        {"lightmapvalue", [](Triangle& t) { t.lightmapvalue = 0; }},
        {"transparency", [](Triangle& t) { t.transparency = 1; }},
        {"cast_shadows", [](Triangle& t) { t.cast_shadows = 0; }},
        {"rcv_shadows", [](Triangle& t) { t.rcv_shadows = 0; }},
        {"entity_index", [](Triangle& t) { t.entity_index = 0; }},
    };
    // The square merges into one face when untouched, so a count of 2 comes from the single
    // attribute changed on its second triangle.
    for (const Case& c : cases) {
        Floor f;
        f.world.NumPolyEntities = 1;
        int a = f.Vertex(0, 0), b = f.Vertex(0, 64), v = f.Vertex(64, 64), d = f.Vertex(64, 0);
        f.Triangle(a, b, v);
        f.Triangle(a, v, d);
        c.change(f.world.Triangles[1]);
        EXPECT_EQ(f.Build().count, 2) << c.what;
    }
    // Another mapping gives another texture system.
    Floor f;
    int a = f.Vertex(0, 0), b = f.Vertex(0, 64), v = f.Vertex(64, 64);
    // At x = 64 the floor's own mapping gives u = 1. With u = 2 the second triangle has u = x / 32
    // - y / 64, while the first keeps u = x / 64.
    int d = AddVertexAt(f.world, 64, 0, 0, 2, 0);
    f.Triangle(a, b, v);
    f.Triangle(a, v, d);
    EXPECT_EQ(f.Build().count, 2) << "texture_system";
}

// n points on a circle, clockwise seen from +z, as a fan from point 0.
void AddFan(Floor& f, int n)
{
    std::vector<int> points;
    for (int i = 0; i < n; i++) {
        double angle = -2.0 * M_PI * i / n;
        points.push_back(f.Vertex(float(1000 * std::cos(angle)), float(1000 * std::sin(angle))));
    }
    // Makes n - 2 triangles, each sharing an edge with the one before, so only the vertex limit
    // can split the fan.
    for (int i = 1; i + 1 < n; i++)
        f.Triangle(points[0], points[i], points[i + 1]);
}

TEST(FaceMerging, FacesStopAtSixtyFourVertices)
{
    for (auto build : {BuildFacesByScan, BuildFaces}) {
        Floor f;
        AddFan(f, 100); // 98 triangles
        FaceRange range = f.Build(build);
        // The first 62 triangles use points 0 to 63, which is 64 vertices. The other 36 use point
        // 0 and points 63 to 99, which is 38.
        ASSERT_EQ(range.count, 2);
        EXPECT_EQ(f.world.Faces[0].nverts, 64);
        EXPECT_EQ(f.world.Faces[1].nverts, 38);
        EXPECT_EQ(ListCount(f.world.Faces[0].Verts), 64);
    }
}

TEST(FaceMerging, EmptyListBuildsNothing)
{
    Floor f;
    // With one face already present, the empty range must start at 1, the current face count,
    // rather than at 0.
    AppendFace(f.world, Face());
    FaceRange range = BuildFaces(f.world, 0, 0);
    EXPECT_EQ(range.start, 1);
    EXPECT_EQ(range.count, 0);
}

TEST(FaceMerging, CollinearCornersPass)
{
    Floor f;
    int a = f.Vertex(0, 0), b = f.Vertex(0, 128), c = f.Vertex(128, 128);
    int d = f.Vertex(128, 0), m = f.Vertex(64, 0);
    f.Triangle(a, b, m);
    f.Triangle(b, c, m);
    f.Triangle(c, d, m);
    ASSERT_EQ(f.Build().count, 1);
    // The straight corner d, m, a is accepted and m stays in the loop; collinear vertices are not
    // dropped.
    EXPECT_EQ(Loop(f.world.Faces[0]), (std::vector<int>{a, b, c, d, m}));
}

TEST(FaceMerging, ZeroLengthEdgeFailsTheConvexity)
{
    Floor f;
    int a = f.Vertex(0, 0), b = f.Vertex(0, 64), c = f.Vertex(64, 64);
    int twin = f.Vertex(64, 64); // same place as c
    // A zero-length edge gives a zero cross product, just as a straight corner does, but here the
    // answer must be 0. The two calls put the short edge after and before the corner.
    EXPECT_EQ(IsConvexCorner(f.world, a, c, twin, Vec3(0, 0, 1)), 0);
    EXPECT_EQ(IsConvexCorner(f.world, twin, c, a, Vec3(0, 0, 1)), 0);
    f.Triangle(a, b, c);
    f.Triangle(a, c, twin); // degenerate sliver on the edge c -> a
    EXPECT_EQ(f.Build().count, 2);
}

TEST(FaceMerging, ConvexCornerTest)
{
    Floor f;
    int a = f.Vertex(0, 64), b = f.Vertex(64, 64), c = f.Vertex(64, 0), s = f.Vertex(128, 64);
    Vec3 up(0, 0, 1);
    EXPECT_EQ(IsConvexCorner(f.world, a, b, c, up), 1); // clockwise turn
    EXPECT_EQ(IsConvexCorner(f.world, c, b, a, up), 0); // counter-clockwise: reflex
    EXPECT_EQ(IsConvexCorner(f.world, a, b, s, up), 1); // straight
    // The same turn that failed above passes once the normal is reversed: convexity is judged as
    // seen from the side the normal points to.
    EXPECT_EQ(IsConvexCorner(f.world, c, b, a, Vec3(0, 0, -1)), 1);
}

TEST(FaceMerging, FacingAgainstThePlaneFlipsTheFront)
{
    Floor f;
    // Counter-clockwise from +z, so clockwise from the -z side.
    int a = f.Vertex(0, 0), b = f.Vertex(64, 0), c = f.Vertex(64, 64), d = f.Vertex(0, 64);
    f.Triangle(a, b, c);
    f.Triangle(a, c, d);
    // Set on both triangles before building, since the front side decides which turn counts as
    // convex. With the default front, these counter-clockwise corners would be reflex.
    for (int i = 0; i < 2; i++)
        f.world.Triangles[i].normal_agree = 0;
    ASSERT_EQ(f.Build().count, 1);
    EXPECT_EQ(f.world.Faces[0].normal_agree, 0);
}

// A grid of squares cut along random diagonals, in random order and
// winding, with two smoothing groups: the indexed candidate search merges
// exactly as the plain scan.
void BuildRandomGrid(Floor& f, std::mt19937& random, int size)
{
    std::vector<int> ids;
    for (int y = 0; y <= size; y++)
        for (int x = 0; x <= size; x++)
            ids.push_back(f.Vertex(float(x * 32), float(y * 32)));
    // Vertices are stored row by row with size + 1 in each; for size 14, at(2, 3) is ids[47].
    auto at = [&](int x, int y) { return ids[y * (size + 1) + x]; };
    std::vector<std::array<int, 4>> tris; // corners and smoothing group
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++) {
            int a = at(x, y), b = at(x, y + 1), c = at(x + 1, y + 1), d = at(x + 1, y);
            // Both triangles of a square get the same group, so group borders follow the grid
            // lines and never a diagonal.
            int group = random() % 5 == 0 ? 1 : 0;
            if (random() % 2) {
                tris.push_back({a, b, c, group});
                tris.push_back({a, c, d, group});
            } else {
                tris.push_back({b, c, d, group});
                tris.push_back({b, d, a, group});
            }
        }
    // The standard does not fix how shuffle draws from the generator, so one seed can give
    // different grids on different standard libraries. The test only compares two builds of the
    // same grid.
    std::shuffle(tris.begin(), tris.end(), random);
    for (auto& t : tris) {
        // Rotation changes which corner is v1 but keeps the clockwise order, so the triangles
        // still face up.
        int rotate = int(random() % 3);
        int corners[3] = {t[0], t[1], t[2]};
        int index =
            f.Triangle(corners[rotate], corners[(rotate + 1) % 3], corners[(rotate + 2) % 3]);
        f.world.Triangles[index].smoothing_group = t[3];
    }
}

TEST(FaceMerging, IndexMergesExactlyAsThePlainScan)
{
    for (unsigned seed = 1; seed <= 4; seed++) {
        std::mt19937 random(seed);
        Floor indexed;
        BuildRandomGrid(indexed, random, 14);
        Floor scanned;
        // Copied before either build, because building reorders the triangles.
        scanned.world = indexed.world;
        FaceRange a = indexed.Build(BuildFaces);
        FaceRange b = scanned.Build(BuildFacesByScan);
        ASSERT_EQ(a.count, b.count) << seed;
        // Guards against both builders agreeing by merging nothing: 392 triangles must give fewer
        // than 196 faces, so some faces reach beyond a single square.
        EXPECT_LT(a.count, indexed.world.NumTriangles / 2);
        for (int i = 0; i < a.count; i++)
            ASSERT_EQ(Loop(indexed.world.Faces[i]), Loop(scanned.world.Faces[i])) << seed;
        // Triangle order is compared too, as equal loops alone would not show that both builders
        // rearranged the list alike.
        for (int i = 0; i < indexed.world.NumTriangles; i++) {
            const Triangle& x = indexed.world.Triangles[i];
            const Triangle& y = scanned.world.Triangles[i];
            ASSERT_EQ(x.v1, y.v1) << seed << " " << i;
            ASSERT_EQ(x.v2, y.v2);
            ASSERT_EQ(x.face, y.face);
        }
    }
}

TEST(FaceMerging, NodesGetTheirFaceRangesAndSubtreeCounts)
{
    Floor f;
    int a = f.Vertex(0, 0), b = f.Vertex(0, 64), c = f.Vertex(64, 64), d = f.Vertex(64, 0);
    int e = f.Vertex(640, 0), g = f.Vertex(640, 64), h = f.Vertex(704, 0);
    f.Triangle(a, b, c);
    f.Triangle(a, c, d);
    f.Triangle(e, g, h);
    // Repeats the first triangle but belongs to node 1's list. It stays a face of its own, as
    // merging works within one list of one node.
    f.Triangle(a, b, c);
    f.world.BspNodes.resize(3);
    f.world.NumBspNodes = 3;
    BspNode& root = f.world.BspNodes[0];
    root.pos_child = 2;
    root.neg_child = 1;
    root.start_agree = 0;
    root.num_agree = 2;
    root.start_back = 2;
    root.num_back = 1;
    f.world.BspNodes[1].start_front = 3;
    f.world.BspNodes[1].num_front = 1;
    // Has to finish before the capture below, which must hold nothing but the merge's own line.
    f.PrepareTextures();
    testing::internal::CaptureStdout();
    MergeFaces(f.world);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "3 faces after merging\n");
    const BspNode& r = f.world.BspNodes[0];
    // An empty list still gets a start, the number of faces built so far, which is 0 here.
    EXPECT_EQ(r.FrontFaces.start, 0);
    EXPECT_EQ(r.FrontFaces.count, 0);
    EXPECT_EQ(r.AgreeFaces.start, 0);
    EXPECT_EQ(r.AgreeFaces.count, 1);
    EXPECT_EQ(r.BackFaces.start, 1);
    EXPECT_EQ(r.BackFaces.count, 1);
    // The root's faces are numbered before its child's: the square is 0, the back triangle 1 and
    // this one 2.
    EXPECT_EQ(f.world.BspNodes[1].FrontFaces.start, 2);
    EXPECT_EQ(f.world.BspNodes[1].SubtreeFaces, 1);
    EXPECT_EQ(f.world.BspNodes[2].SubtreeFaces, 0);
    // Counts the node's own faces and those of both children: 2 + 1 + 0.
    EXPECT_EQ(r.SubtreeFaces, 3);
}

} // namespace
