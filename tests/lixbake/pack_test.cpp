// Light-texture packing of MEAT mode and the light-texture coordinates.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "nodeworld.h"
#include "pack.h"
#include "worldbuild.h"

namespace {

// Appends a face whose map has u x v lixels.
int AddMapFace(World& world, int u, int v, int lightmapvalue = 1)
{
    // The loop is empty because the packing goes by the size of the map, not by the face's shape.
    int f = AddLoopFace(world, {}, 0);
    world.Faces[f].lightmapvalue = lightmapvalue;
    LightMap& map = GiveMap(world, f);
    map.SamplesU = u;
    map.SamplesV = v;
    // The three sizes have to agree, as the statistics and the order of packing go by the number
    // of samples.
    map.NumSamples = u * v;
    return f;
}

const LightMap& MapOf(const World& world, int face)
{
    // The map is looked up through the face's own record, so callers need just the face number.
    return FaceLightMap(world, world.Faces[face]);
}

std::string Pack(World& world)
{
    testing::internal::CaptureStdout();
    PackLightTextures(world);
    return testing::internal::GetCapturedStdout();
}

// texture is the light texture's number, u the column and v the row of the map's first lixel. A
// map without a place has -1 in all three.
struct Place {
    int texture, u, v;
};

void ExpectPlace(const World& world, int face, Place want)
{
    const LightMap& map = MapOf(world, face);
    // Placed says that the packing has dealt with the map, not that it has a place: it is 1 also
    // for discarded maps and for faces that were no candidates.
    EXPECT_EQ(map.Placed, 1) << "face " << face;
    EXPECT_EQ(map.LightTexture, want.texture) << "face " << face;
    EXPECT_EQ(map.LtU, want.u) << "face " << face;
    EXPECT_EQ(map.LtV, want.v) << "face " << face;
}

// places and maps run in face order, whatever order the packing takes the maps in.
struct PackCase {
    const char* what;
    std::vector<std::pair<int, int>> maps; // u x v, in face order
    std::vector<Place> places;             // per face
    int textures;
};

TEST(LightTexturePacking, PlacesMapsLargestFirst)
{
    // In the last case the 150 x 128 map fills rows 0 to 127 to column 150, and the 100 x 128 map
    // goes to row 128 at depth 0. The 40 x 100 map would fit in row 0 at depth 150, but depth 100
    // at row 128 is less.
    const PackCase cases[] = {
        {"one full texture, then a new one", {{256, 256}, {4, 4}}, {{0, 0, 0}, {1, 0, 0}}, 2},
        {"two 200 x 100 stack", {{200, 100}, {200, 100}}, {{0, 0, 0}, {0, 0, 100}}, 1},
        {"three 100 x 256",
         {{100, 256}, {100, 256}, {100, 256}},
         {{0, 0, 0}, {0, 100, 0}, {1, 0, 0}},
         2},
        {"a small map takes the row of depth 0",
         {{10, 10}, {200, 100}},
         {{0, 0, 100}, {0, 0, 0}},
         1},
        {"a map without samples takes no space",
         {{200, 100}, {0, 0}, {10, 10}},
         {{0, 0, 0}, {0, 0, 0}, {0, 0, 100}},
         1},
        {"the least depth wins over the first row",
         {{150, 128}, {100, 128}, {40, 100}},
         {{0, 0, 0}, {0, 0, 128}, {0, 100, 128}},
         1},
    };
    for (const PackCase& c : cases) {
        World world;
        for (auto [u, v] : c.maps)
            AddMapFace(world, u, v);
        Pack(world);
        EXPECT_EQ(world.NumLightTextures, c.textures) << c.what;
        for (size_t f = 0; f < c.places.size(); f++)
            ExpectPlace(world, int(f), c.places[f]);
    }
}

TEST(LightTexturePacking, FacesWithoutAMapGetAnUnlitOne)
{
    World world;
    AddMapFace(world, 200, 100);
    AddMapFace(world, 200, 100);
    // Faces the lighting pass never gave a map, a candidate among them.
    int candidate = AddLoopFace(world, {}, 0);
    int other = AddLoopFace(world, {}, 0);
    world.Faces[other].lightmapvalue = 0;
    // These get face numbers 4 to 8, after the two large maps and the two faces without one.
    for (int f = 0; f < 5; f++)
        AddMapFace(world, 10, 10);
    std::string out = Pack(world);
    // Eight of the nine faces are candidates, as other has lightmapvalue 0. The minimum of 0 comes
    // from the candidate without a map, which counts as having no samples.
    EXPECT_EQ(out, "20000 MaxSamples\n0 MinSamples\n1 Light Textures Used\n"
                   "0/8 Light Maps Discarded\n");
    ExpectPlace(world, 0, {0, 0, 0});
    ExpectPlace(world, 1, {0, 0, 100});
    ExpectPlace(world, candidate, {0, 0, 0});
    ExpectPlace(world, other, {-1, -1, -1});
    // Equal maps keep their face order and stack in rows 200, 210 and so on to 240, all at depth
    // 0, below the two large maps.
    for (int f = 0; f < 5; f++)
        ExpectPlace(world, 4 + f, {0, 0, 200 + 10 * f});
    EXPECT_EQ(MapOf(world, candidate).Bad, 1);
    EXPECT_EQ(MapOf(world, candidate).NumSamples, 0);
}

TEST(LightTexturePacking, PrintsItsStatistics)
{
    World world;
    AddMapFace(world, 20, 10);
    AddMapFace(world, 300, 2); // too wide: discarded
    AddMapFace(world, 5, 4);
    AddMapFace(world, 64, 64, 0); // no candidate
    std::string out = Pack(world);
    // The maximum of 600 is the discarded 300 x 2 map, so sizes are counted before the fit is
    // tested. The 64 x 64 map would have given 4096, but it is no candidate.
    EXPECT_EQ(out, "600 MaxSamples\n20 MinSamples\n1 Light Textures Used\n"
                   "1/3 Light Maps Discarded\n");
    ExpectPlace(world, 1, {-1, -1, -1});
    ExpectPlace(world, 3, {-1, -1, -1});
}

TEST(LightTexturePacking, NoCandidatesUseNoTexture)
{
    World world;
    AddMapFace(world, 8, 8, 0);
    std::string out = Pack(world);
    EXPECT_EQ(out, "0 MaxSamples\n0 MinSamples\n0 Light Textures Used\n"
                   "0/0 Light Maps Discarded\n");
    EXPECT_EQ(world.NumLightTextures, 0);
}

// The search as it reads: every window of v rows, its depth the largest
// nUsed or 257 when the map does not fit beside one of them.
bool ReferencePlace(const LightTextureRows& rows, int u, int v, int& column, int& row)
{
    // Starting at 256 means a window has to be less deep than a full row to be taken. When v is
    // above 256 the loop does not run, and the search fails.
    int bestDepth = 256, bestJ = 0;
    for (int j = 0; j <= 256 - v; j++) {
        int depth = 0;
        for (int r = j; r < j + v; r++) {
            if (rows.nUsed[r] + u > 256) {
                depth = 257;
                break;
            }
            depth = std::max(depth, rows.nUsed[r]);
        }
        // The strict comparison keeps the first of several windows of equal depth.
        if (depth < bestDepth) {
            bestDepth = depth;
            bestJ = j;
        }
        // No later window can be less deep than 0.
        if (bestDepth == 0)
            break;
    }
    // column and row are left as they were on failure, and the comparison below relies on that.
    if (bestDepth > 255)
        return false;
    column = bestDepth;
    row = bestJ;
    return true;
}

TEST(LightTexturePacking, SearchMatchesTheWindowScan)
{
    // The fixed seed makes a failing trial repeatable with the same library.
    std::mt19937 random(11);
    std::uniform_int_distribution<int> size(1, 80), used(0, 256);
    for (int trial = 0; trial < 300; trial++) {
        LightTextureRows rows;
        // Runs of equal depth, as a filled skyline has.
        for (int r = 0; r < 256;) {
            // The factor trial % 3 / 2 gives three kinds of texture in turn: empty, filled up to
            // half the width, and filled up to the whole width.
            int run = size(random), depth = used(random) * (trial % 3) / 2;
            for (int k = 0; k < run && r < 256; k++)
                rows.nUsed[r++] = std::min(depth, 256);
        }
        int u = size(random) * 3, v = size(random) * 3;
        // Both searches start from -1, so a place written by a search that fails would show as a
        // difference.
        int c1 = -1, r1 = -1, c2 = -1, r2 = -1;
        bool a = FindLightTexturePlace(rows, u, v, c1, r1);
        bool b = ReferencePlace(rows, u, v, c2, r2);
        ASSERT_EQ(a, b) << "trial " << trial;
        EXPECT_EQ(c1, c2) << "trial " << trial;
        EXPECT_EQ(r1, r2) << "trial " << trial;
    }
}

// Packing as it reads: every open map, largest first, tried in every light
// texture until it has a place; the places by face.
std::vector<Place> ReferencePacking(const std::vector<std::pair<int, int>>& maps)
{
    std::vector<int> order(maps.size());
    for (size_t i = 0; i < order.size(); i++)
        order[i] = int(i);
    // The sort has to be stable: maps with the same number of samples are packed in face order.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return maps[a].first * maps[a].second > maps[b].first * maps[b].second;
    });
    // -2 marks a map still open, and differs from the -1 of a map that gets no place.
    std::vector<Place> places(maps.size(), Place{-2, -2, -2});
    size_t placed = 0;
    // This ends only if each map fits into an empty texture, so no side may exceed 256.
    for (int texture = 0; placed < maps.size(); texture++) {
        LightTextureRows rows;
        for (int i : order) {
            if (places[i].texture != -2)
                continue;
            int column, row;
            // The search is the program's own, checked against the window scan above. What is
            // compared here is the order of the maps and the choice of texture.
            if (!FindLightTexturePlace(rows, maps[i].first, maps[i].second, column, row))
                continue;
            TakeLightTexturePlace(rows, maps[i].first, maps[i].second, column, row);
            places[i] = Place{texture, column, row};
            placed++;
        }
    }
    return places;
}

TEST(LightTexturePacking, ManyMapsGetTheSamePlacesAsTheFullSearch)
{
    // Many maps of few sizes, as a level of repeated rooms has: most sizes
    // are refused by full textures again and again.
    std::mt19937 random(5);
    std::uniform_int_distribution<int> side(2, 90), pick(0, 11);
    std::vector<std::pair<int, int>> sizes;
    for (int i = 0; i < 12; i++)
        sizes.emplace_back(side(random), side(random));
    std::vector<std::pair<int, int>> maps;
    World world;
    for (int f = 0; f < 2000; f++) {
        maps.push_back(sizes[pick(random)]);
        AddMapFace(world, maps.back().first, maps.back().second);
    }
    Pack(world);
    std::vector<Place> want = ReferencePacking(maps);
    // Makes sure that enough textures fill up for the refusals to matter.
    EXPECT_GT(world.NumLightTextures, 10);
    for (int f = 0; f < 2000; f++)
        ExpectPlace(world, f, want[f]);
}

// A triangle over face f with corners at the texture coordinates.
int AddTriangleOver(World& world, int f, const float tu[3], const float tv[3])
{
    int v[3];
    // The corners all lie at the origin, since the light-texture coordinates come from the texture
    // coordinates alone.
    for (int i = 0; i < 3; i++)
        v[i] = AddVertexAt(world, 0, 0, 0, tu[i], tv[i]);
    int t = AddTriangleOn(world, v[0], v[1], v[2], 0);
    world.Triangles[t].face = f;
    return t;
}

struct CoordCase {
    const char* what;
    int samplesU;
    int halvings;
    float tu, tv;
    float x, y; // expected, for a map placed at column 0, row 100
};

TEST(LightTextureCoords, ScaleByHalvingsAndClampToTheMap)
{
    // A distance from the map's origin is divided by 64, and by twice that for one halving: 16
    // units give 0.25 unhalved, 32 units give it halved. With one halving 64 units give 0.5, which
    // a map 100 wide lowers to 100 / 256 and one 200 wide lets stand.
    const CoordCase cases[] = {
        {"at the origin", 100, 0, 0.5f, 0.25f, 0, 100 / 256.0f},
        {"a quarter across", 100, 0, 16.5f, 8.25f, 0.25f, 100 / 256.0f + 0.125f},
        {"halved", 100, 1, 32.5f, 0.25f, 0.25f, 100 / 256.0f},
        {"halved, lowered to the map's edge", 100, 1, 64.5f, 0.25f, 100 / 256.0f, 100 / 256.0f},
        {"halved, wide enough", 200, 1, 64.5f, 0.25f, 0.5f, 100 / 256.0f},
        {"left of the map raised to it", 100, 0, -8, 0.25f, 0, 100 / 256.0f},
        {"below the map raised to it", 100, 0, 0.5f, -10, 0, 100 / 256.0f},
    };
    for (const CoordCase& c : cases) {
        World world;
        // With 25600 samples it is larger than the map under test, so it is packed first and
        // pushes that map to row 100.
        AddMapFace(world, 256, 100); // fills rows 0 to 99
        int f = AddMapFace(world, c.samplesU, 100);
        LightMap& map = GiveMap(world, f);
        map.OriginU = 0.5f;
        map.OriginV = 0.25f;
        map.Halvings = c.halvings;
        // Corner 1 alone moves with the case; the other two stay at the map's origin.
        const float tu[3] = {0.5f, c.tu, 0.5f}, tv[3] = {0.25f, c.tv, 0.25f};
        int t = AddTriangleOver(world, f, tu, tv);
        Pack(world);
        // The expected y values are built on row 100, so a different place would make the checks
        // after this meaningless.
        ASSERT_EQ(MapOf(world, f).LtV, 100) << c.what;
        const Vec3& corner = world.Triangles[t].LightTextureCoords[1];
        EXPECT_FLOAT_EQ(corner.x(), c.x) << c.what;
        EXPECT_FLOAT_EQ(corner.y(), c.y) << c.what;
        EXPECT_EQ(corner.z(), 0) << c.what;
    }
}

TEST(LightTextureCoords, FacesWithoutATextureGiveZero)
{
    World world;
    int f = AddMapFace(world, 16, 16, 0);
    const float tu[3] = {1, 2, 3}, tv[3] = {4, 5, 6};
    int t = AddTriangleOver(world, f, tu, tv);
    // A value other than zero beforehand shows that the packing writes the zeros rather than
    // leaving the corner alone.
    world.Triangles[t].LightTextureCoords[0] = Vec3(9, 9, 9);
    Pack(world);
    for (const Vec3& c : world.Triangles[t].LightTextureCoords) {
        EXPECT_EQ(c.x(), 0);
        EXPECT_EQ(c.y(), 0);
        EXPECT_EQ(c.z(), 0);
    }
}

} // namespace
