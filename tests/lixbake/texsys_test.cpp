/*
 * Checks how triangles are grouped into texture systems: the match of gradients to axis pairs, the
 * pairwise comparison with its tolerances, and the full build with its printed statistics. A build
 * test fills a small World with planes and triangles, runs BuildSystems to get the report, then
 * checks the text and the system index left on each triangle. The chain and random tests also run
 * the plain scan on the same World and require the same numbering from both. System 0 is the bad
 * system of texture 0, so the first good mapping gets index 1.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "texsys.h"
#include "texsysscan.h"
#include "worldbuild.h"

namespace {

TextureSystem GoodSystem(Vec3 M, Vec3 N)
{
    TextureSystem s;
    s.M = M;
    s.N = N;
    return s;
}

TEST(Orientation, EveryStandardAxisPairIsFound)
{
    const Vec3 axes[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    int expected = 0;
    // The table runs U over +X, -X, +Y, -Y, +Z, -Z and V over the other two
    // axes, positive before negative.
    for (int u = 0; u < 6; u++)
        for (int v = 0; v < 6; v++) {
            // Entries 2k and 2k + 1 are the two directions of one axis, so equal halves mean U and
            // V would lie on the same axis. Four choices of V remain for each of the six of U, 24
            // in all, and expected counts only those.
            if (v / 2 == u / 2)
                continue;
            // The two lengths differ so that the match is seen to depend on direction and not on
            // scale.
            TextureSystem s = GoodSystem(axes[u] * (1 / 64.0), axes[v] * (1 / 32.0));
            EXPECT_EQ(MatchOrientation(s), 1);
            EXPECT_EQ(s.orientation, expected) << u << " " << v;
            expected++;
        }
    EXPECT_EQ(expected, kNumOrientations);
}

TEST(Orientation, WallAlongPlusXAndMinusZIsThree)
{
    // With U on +X, V runs through +Y, -Y, +Z, -Z as 0 to 3, so -Z is 3. The literal ties the
    // numbering down apart from the loop in the test above.
    TextureSystem s = GoodSystem(Vec3(1 / 64.0, 0, 0), Vec3(0, 0, -1 / 64.0));
    EXPECT_EQ(MatchOrientation(s), 1);
    EXPECT_EQ(s.orientation, 3);
}

TEST(Orientation, SkewedMappingIsNearestButDoesNotMatch)
{
    // The nearest pair is +X with -Y, number 1. It is still stored in orientation; only the return
    // value and matches_orientation tell that the fit is not close enough.
    TextureSystem s = GoodSystem(Vec3(1, 0.1f, 0), Vec3(0, -1, 0.05f));
    EXPECT_EQ(MatchOrientation(s), 0);
    EXPECT_EQ(s.orientation, 1);
    EXPECT_EQ(s.matches_orientation, 0);
}

TEST(Orientation, BadSystemHasNone)
{
    TextureSystem s = GoodSystem(Vec3(1, 0, 0), Vec3(0, 1, 0));
    s.bad = 1;
    // Stale values are planted first, to show that the call clears both fields for a bad system
    // and does not just return early.
    s.orientation = 7;
    s.matches_orientation = 1;
    EXPECT_EQ(MatchOrientation(s), 0);
    EXPECT_EQ(s.orientation, 0);
    EXPECT_EQ(s.matches_orientation, 0);
}

TEST(SameSystem, ComparesInOrderWithItsTolerances)
{
    TextureSystem a = GoodSystem(Vec3(1 / 64.0, 0, 0), Vec3(0, 1 / 64.0, 0));
    a.P = Vec3(0, 0, 0);
    struct Case {
        const char* what;
        void (*change)(TextureSystem&);
        int same;
    };
    // Each case makes one edit to a fresh copy of a, so a result depends on that edit alone. The
    // pairs of near values close in on each limit: P may move by 1.0 inclusive, and M's tolerance
    // lies between 0.0002 and 0.0003. A differing bad flag on its own does not separate two
    // systems.
    const Case cases[] = {
        {"identical", [](TextureSystem&) {}, 1},
        {"P moved by exactly 1.0", [](TextureSystem& b) { b.P = Vec3(0, 1, 0); }, 1},
        {"P moved by 1.01", [](TextureSystem& b) { b.P = Vec3(1.01, 0, 0); }, 0},
        {"ambient within 0.001", [](TextureSystem& b) { b.ambient = Vec3(0.0009, 0, 0); }, 1},
        {"ambient beyond 0.001", [](TextureSystem& b) { b.ambient = Vec3(0.0011, 0, 0); }, 0},
        {"M beyond tolerance", [](TextureSystem& b) { b.M = b.M + Vec3(0.0003, 0, 0); }, 0},
        {"M within tolerance", [](TextureSystem& b) { b.M = b.M + Vec3(0.0002, 0, 0); }, 1},
        {"N beyond tolerance", [](TextureSystem& b) { b.N = b.N + Vec3(0, 0, 0.0003); }, 0},
        {"other texture", [](TextureSystem& b) { b.texture = 1; }, 0},
        {"other plane", [](TextureSystem& b) { b.plane = 1; }, 0},
        {"one bad", [](TextureSystem& b) { b.bad = 1; }, 1},
    };
    for (const Case& c : cases) {
        TextureSystem b = a;
        c.change(b);
        EXPECT_EQ(SameTextureSystem(a, b), c.same) << c.what;
    }
    // Two bad systems compare as the same whatever their texture, plane or gradients. Keeping bad
    // systems of different textures apart is therefore up to the caller, as the plain scan does by
    // comparing textures first.
    TextureSystem badA = a, badB = a;
    badA.bad = badB.bad = 1;
    badB.texture = 3;
    badB.plane = 2;
    badB.M = Vec3(5, 5, 5);
    EXPECT_EQ(SameTextureSystem(badA, badB), 1);
}

// Captures what BuildTextureSystems prints.
std::string BuildSystems(World& world)
{
    testing::internal::CaptureStdout();
    BuildTextureSystems(world);
    return testing::internal::GetCapturedStdout();
}

// The count called bad fills two lines of the report and is a number of triangles, not of systems:
// an empty level has one bad system yet reports 0. The argument systems does include system 0.
std::string Statistics(int systems, int bad, int scale, int offset, int nonOrtho, int oriented,
                       const std::string& counts)
{
    return std::to_string(systems) + " TextureSystems\n" + std::to_string(bad) +
           " Bad TextureSystems\n" + std::to_string(scale) + " TextureSystems with std. scale\n" +
           std::to_string(offset) + " TextureSystems with std. offset\n" + std::to_string(bad) +
           " Degenerately textured triangles\n" + std::to_string(nonOrtho) +
           " Non-orthogonally textured triangles\n" + std::to_string(oriented) +
           " TextureSystems with std. orientation\n" +
           "TextureSystems with std. orientation counts\n" + counts + "\n";
}

std::string Counts(int index, int count)
{
    // An index of -1 matches no column and gives all zeros. Each number is followed by a space,
    // the last one too, as the report is compared character by character.
    std::string text;
    for (int k = 0; k < kNumOrientations; k++)
        text += std::to_string(k == index ? count : 0) + " ";
    return text;
}

TEST(TextureSystems, EmptyLevelHasOnlyTheBadSystemOfTextureZero)
{
    World world;
    EXPECT_EQ(BuildSystems(world), Statistics(1, 0, 0, 0, 0, 0, Counts(-1, 0)));
    ASSERT_EQ(world.NumTextureSystems, 1);
    EXPECT_EQ(world.TextureSystems[0].bad, 1);
    EXPECT_EQ(world.TextureSystems[0].texture, 0);
    EXPECT_EQ(world.TextureSystems[0].ScaleU, 0);
}

// A floor square of two triangles with u = x / 64 + du, v = y / 64.
void AddFloorSquare(World& world, int plane, float x0, float du, Vec3 ambient, int texture = 0)
{
    // The corners go clockwise seen from above, and the two triangles share the diagonal from a to
    // c. Both follow the same mapping, so a square is expected to land in one system.
    int a = AddVertexAt(world, x0, 0, 0, x0 / 64 + du, 0);
    int b = AddVertexAt(world, x0, 64, 0, x0 / 64 + du, 1);
    int c = AddVertexAt(world, x0 + 64, 64, 0, x0 / 64 + 1 + du, 1);
    int d = AddVertexAt(world, x0 + 64, 0, 0, x0 / 64 + 1 + du, 0);
    for (int t : {AddTriangleOn(world, a, b, c, plane, texture),
                  AddTriangleOn(world, a, c, d, plane, texture)})
        world.Triangles[t].ambient = ambient;
}

TEST(TextureSystems, CoplanarTrianglesShareUpToTheOffsetTolerance)
{
    World world;
    SetTextures(world, 2);
    int floor = AddPlane(world, 0, 0, 1, 0);
    AddFloorSquare(world, floor, 0, 0, Vec3());
    // Offset by 0.01 texture units: P moves 0.64 units, still shared.
    AddFloorSquare(world, floor, 64, 0.01f, Vec3());
    // Another ambient colour: its own system.
    AddFloorSquare(world, floor, 128, 0, Vec3(0.5, 0, 0));
    // Offset by 0.5: P moves 32 units, its own system.
    AddFloorSquare(world, floor, 192, 0.5f, Vec3());
    std::string out = BuildSystems(world);
    // Four systems are the bad one and three good ones. All three have the standard scale and
    // orientation 0 (+X, +Y), but the one shifted by half a texture unit lacks the standard
    // offset, which leaves two.
    EXPECT_EQ(out, Statistics(4, 0, 3, 2, 0, 3, Counts(0, 3)));
    const int want[] = {1, 1, 1, 1, 2, 2, 3, 3};
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(world.Triangles[i].texture_system, want[i]) << i;
    const TextureSystem& s = world.TextureSystems[1];
    EXPECT_EQ(s.is_standard_scale, 1);
    EXPECT_EQ(s.is_standard_offset, 1);
    EXPECT_EQ(s.orientation, 0);
    EXPECT_FLOAT_EQ(s.ScaleU, 1 / 64.0f);
    EXPECT_EQ(world.TextureSystems[3].is_standard_offset, 0);
}

// Matching is not transitive: P 0.8 units apart matches, 1.6 does not. A
// triangle takes the first system that matches it, even where the first
// earlier triangle that matches took another's system; on one thread and
// on several, within one block of mappings.
TEST(TextureSystems, ChainOfNearOffsetsTakesTheFirstMatchingSystem)
{
    for (int threads : {1, 4}) {
        World world;
        SetTextures(world, 1);
        int floor = AddPlane(world, 0, 0, 1, 0);
        // du of 0.0125 moves P by 0.8 units.
        for (float du : {0.0f, 0.0125f, 0.025f, 0.0375f, 0.014f})
            AddFloorSquare(world, floor, 0, du, Vec3());
        // Set before the build, which is what the thread count is meant to affect; the scan below
        // takes the World as const and serves as the reference for both counts.
        world.Threads = WorkerContext(threads);
        BuildSystems(world);
        ScannedSystems scanned = ScanTextureSystems(world);
        // The square at 1.6 is within 1.0 of the one at 0.8, but that one joined system 1, whose P
        // is at 0, so 1.6 starts system 2. The last square, at 0.896, is near enough to both 0 and
        // 1.6 and takes the lower index. With the bad system that makes three.
        ASSERT_EQ(world.NumTextureSystems, 3) << threads;
        // 0 and 0.8 share; 1.6 is too far from 0; 2.4 joins 1.6; 0.9 joins 0.
        const int want[] = {1, 1, 1, 1, 2, 2, 2, 2, 1, 1};
        for (int i = 0; i < 10; i++) {
            EXPECT_EQ(world.Triangles[i].texture_system, want[i]) << threads << " " << i;
            EXPECT_EQ(scanned.OfTriangle[i], want[i]) << i;
        }
    }
}

TEST(TextureSystems, DegenerateTrianglesOfOneTextureShareOneBadSystem)
{
    World world;
    SetTextures(world, 3);
    int floor = AddPlane(world, 0, 0, 1, 0);
    int wall = AddPlane(world, 1, 0, 0, 0);
    // Same tu at every corner: no gradient of u.
    int a = AddVertexAt(world, 0, 0, 0, 2, 0);
    int b = AddVertexAt(world, 0, 64, 0, 2, 1);
    int c = AddVertexAt(world, 64, 0, 0, 2, 3);
    AddTriangleOn(world, a, b, c, floor, 2);
    AddTriangleOn(world, a, c, b, wall, 2);
    AddTriangleOn(world, a, b, c, floor, 0);
    std::string out = BuildSystems(world);
    // The first two triangles lie on different planes but share texture 2, so they share system 1.
    // The third has texture 0 and falls into system 0, which is there from the start. Hence two
    // systems for three degenerate triangles.
    EXPECT_EQ(out, Statistics(2, 3, 0, 0, 0, 0, Counts(-1, 0)));
    EXPECT_EQ(world.Triangles[0].texture_system, 1);
    EXPECT_EQ(world.Triangles[1].texture_system, 1);
    EXPECT_EQ(world.Triangles[2].texture_system, 0);
    const TextureSystem& bad = world.TextureSystems[1];
    EXPECT_EQ(bad.bad, 1);
    EXPECT_EQ(bad.texture, 2);
    EXPECT_EQ(bad.orientation, 0);
    EXPECT_EQ(bad.matches_orientation, 0);
    EXPECT_EQ(bad.is_standard_scale, 0);
    EXPECT_EQ(bad.is_standard_offset, 0);
}

TEST(TextureSystems, SkewedMappingCountsAsNonOrthogonal)
{
    World world;
    SetTextures(world, 1);
    int floor = AddPlane(world, 0, 0, 1, 0);
    // u = x / 64, v = (x + y) / 64.
    int a = AddVertexAt(world, 0, 0, 0, 0, 0);
    int b = AddVertexAt(world, 0, 64, 0, 0, 1);
    int c = AddVertexAt(world, 64, 0, 0, 1, 1);
    AddTriangleOn(world, a, b, c, floor);
    std::string out = BuildSystems(world);
    // The gradient of v is (1/64, 1/64): not perpendicular to that of u, and about 1.41 times as
    // long, so neither scale nor orientation counts as standard. The world origin still maps to
    // (0, 0), and the offset does count.
    EXPECT_EQ(out, Statistics(2, 0, 0, 1, 1, 0, Counts(-1, 0)));
}

TEST(TextureSystems, WallWithStandardOrientationThree)
{
    World world;
    SetTextures(world, 1);
    int wall = AddPlane(world, 0, 1, 0, 0);
    int a = AddVertexAt(world, 0, 0, 0, 0, 0);
    int b = AddVertexAt(world, 64, 0, 0, 1, 0);
    // v rises from 0 to 1 as z falls to -64, so V points along -Z, and with U along +X that is
    // orientation 3.
    int c = AddVertexAt(world, 0, 0, -64, 0, 1);
    AddTriangleOn(world, a, b, c, wall);
    std::string out = BuildSystems(world);
    EXPECT_EQ(out, Statistics(2, 0, 1, 1, 0, 1, Counts(3, 1)));
    EXPECT_EQ(world.TextureSystems[1].orientation, 3);
    EXPECT_EQ(world.TextureSystems[1].is_standard_scale, 1);
}

TEST(TextureSystems, TriangleBoundsAndArea)
{
    World world;
    SetTextures(world, 1);
    int floor = AddPlane(world, 0, 0, 1, 0);
    AddFloorSquare(world, floor, 0, 0, Vec3());
    int a = AddVertexAt(world, 0, 0, 0, 5, 0);
    int b = AddVertexAt(world, 0, 64, 0, 5, 1);
    // The third corner repeats the first and tu is 5 at all of them, so u has no gradient.
    AddTriangleOn(world, a, b, a, floor); // degenerate: bad system
    BuildSystems(world);
    TriangleUvBounds(world);
    const Triangle& t = world.Triangles[0]; // corners (0,0), (0,1), (1,1)
    EXPECT_FLOAT_EQ(t.UvMin.x(), 0);
    EXPECT_FLOAT_EQ(t.UvMin.y(), 0);
    EXPECT_FLOAT_EQ(t.UvMax.x(), 1);
    EXPECT_FLOAT_EQ(t.UvMax.y(), 1);
    EXPECT_FLOAT_EQ(t.UvMax.z(), 0);
    // The expected 4096 is the world area of the full 64 by 64 square that the bounds span, not
    // the 2048 the triangle itself covers.
    EXPECT_NEAR(t.UvArea, 64 * 64, 0.01);
    const Triangle& bad = world.Triangles[2];
    // Zero although every corner has tu = 5: a triangle in a bad system is expected to have empty
    // bounds and no area.
    EXPECT_FLOAT_EQ(bad.UvMax.x(), 0);
    EXPECT_FLOAT_EQ(bad.UvArea, 0);
}

// Many triangles on few planes with mappings that sometimes coincide: the
// index finds exactly the systems of the plain scan.
// count triangles with mappings drawn from few enough values that many
// share a system, on three textures and four planes.
void AddRandomMappings(World& world, int count)
{
    // The standard fixes this generator's sequence, and taking remainders avoids the library's
    // distributions, whose results may differ between platforms. The data is thus the same on
    // every run, but adding or moving a draw changes all that follows.
    std::mt19937 random(7);
    SetTextures(world, 3);
    // Plane p is at height p and has index p in the fresh World, which lets z below serve as both
    // the height and the plane index.
    for (int p = 0; p < 4; p++)
        AddPlane(world, 0, 0, 1, float(p));
    // Apart from rounding, the good mappings come to at most 3 textures x 4 planes x 2 scales x 8
    // offsets x 2 ambients = 384, so with thousands of triangles many must meet the same one.
    for (int i = 0; i < count; i++) {
        float x = float(random() % 40) * 16, y = float(random() % 40) * 16;
        // At a scale of 1/64 the seven steps reach 1.792, past the tolerance of 1.0, so chains of
        // near matches arise. At 1/32 a step is 0.128 and the whole span of 0.896 stays within it.
        float du = float(random() % 8) * 0.004f; // P moves in steps of 0.256
        float scale = (random() % 4 == 0) ? 1 / 32.0f : 1 / 64.0f;
        bool degenerate = random() % 20 == 0;
        int z = int(random() % 4);
        int a = AddVertexAt(world, x, y, float(z), x * scale + du, y * scale);
        int b = AddVertexAt(world, x, y + 16, float(z), x * scale + du, (y + 16) * scale);
        // a and b already have equal tu, so giving c the same value leaves u without a gradient.
        // About one triangle in twenty ends up in a bad system this way.
        int c = AddVertexAt(world, x + 16, y, float(z),
                            degenerate ? x * scale + du : (x + 16) * scale + du,
                            degenerate ? (y + 16) * scale : y * scale);
        int t = AddTriangleOn(world, a, b, c, z, int(random() % 3));
        world.Triangles[t].ambient = Vec3(random() % 3 == 0 ? 0.5 : 0.0, 0, 0);
    }
}

// The indexed search on threads threads against the plain scan: the same
// systems, in the same order, for the same triangles.
void ExpectIndexMatchesScan(int count, int threads)
{
    World world;
    AddRandomMappings(world, count);
    ScannedSystems scanned = ScanTextureSystems(world);
    world.Threads = WorkerContext(threads);
    BuildSystems(world);
    ASSERT_EQ(world.NumTextureSystems, int(scanned.Systems.size()));
    // Guards the test itself: with only a few systems, agreement between the two searches would
    // show little.
    EXPECT_GT(world.NumTextureSystems, 50);
    for (int i = 0; i < world.NumTextureSystems; i++) {
        const TextureSystem& a = world.TextureSystems[i];
        const TextureSystem& b = scanned.Systems[i];
        ASSERT_EQ(a.bad, b.bad) << i;
        ASSERT_EQ(a.texture, b.texture) << i;
        ASSERT_EQ(a.plane, b.plane) << i;
        // The comparison is bit for bit because both searches should keep the mapping of the same
        // first triangle. A comparison within tolerance would accept a system founded by a
        // different one.
        ASSERT_TRUE(SameBits(a.M, b.M) && SameBits(a.N, b.N) && SameBits(a.P, b.P) &&
                    SameBits(a.ambient, b.ambient))
            << i;
    }
    for (int i = 0; i < world.NumTriangles; i++)
        ASSERT_EQ(world.Triangles[i].texture_system, scanned.OfTriangle[i]) << i;
}

TEST(TextureSystems, IndexFindsTheSameSystemsAsThePlainScan)
{
    ExpectIndexMatchesScan(3000, 1);
}

// Past the first block of mappings, most are matched among the systems of
// earlier blocks on the threads and the rest again in order.
TEST(TextureSystems, SeveralBlocksOnSeveralThreadsNumberAsTheScan)
{
    ExpectIndexMatchesScan(40000, 4);
}

} // namespace
