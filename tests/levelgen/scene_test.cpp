/*
 * Builds levels in memory, without running the program or writing a file, and checks the resulting
 * scene. Most tests walk the nodes and sort them by kind or by name prefix, so the prefixes (DIM_,
 * CRATE_, PILLAR_, ROOM_, MROOM_) are part of what is tested: a renamed node drops out of its
 * count. The geometry tests work on the triangles themselves, for their winding, texture mapping,
 * whole coordinates and closed edges, and the last test builds one level twice to compare the
 * results.
 */
#include "level.h"
#include "meshbuild.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <tuple>

namespace {

// Positions ordered for sets, component by component.
struct PositionOrder {
    // Orders directed edges by start, then by end, so an edge and its reverse are different keys.
    // Coordinates are compared exactly, without a tolerance; two corners match only if they are
    // equal to the last bit.
    bool operator()(const std::pair<Vec3, Vec3>& a, const std::pair<Vec3, Vec3>& b) const
    {
        auto key = [](const std::pair<Vec3, Vec3>& e) {
            return std::make_tuple(
                e.first.x, e.first.y, e.first.z, e.second.x, e.second.y, e.second.z);
        };
        return key(a) < key(b);
    }
};

Scene Sample()
{
    LevelSettings settings;
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and so do not
    // compile in a function that returns a Scene.
    EXPECT_TRUE(FindPreset("sample", &settings));
    return BuildLevel(settings);
}

TEST(Scene, TheSampleHasEveryLightKindADoorCratesAndAnActor)
{
    Scene scene = Sample();
    int omni = 0, dimmer = 0, roundSpot = 0, aspectSpot = 0, doors = 0, crates = 0, actors = 0;
    for (const GenNode& node : scene.nodes) {
        if (node.kind == NodeKind::OmniLight)
            (node.name.rfind("DIM_", 0) == 0 ? dimmer : omni)++;
        // An aspect of zero or less counts as a round spot. The conditional picks one of the two
        // counters, and the increment applies to that one.
        if (node.kind == NodeKind::SpotLight)
            (node.light.aspect > 0 ? aspectSpot : roundSpot)++;
        if (node.kind == NodeKind::PolyMesh) {
            // Every PolyMesh node counts as a door, and its classname pair must be the first one;
            // at(0) throws if the node has no pairs.
            doors++;
            EXPECT_EQ(node.userPairs.at(0),
                      std::make_pair(std::string("classname"), std::string("polyentity")));
        }
        if (node.name.rfind("CRATE_", 0) == 0) {
            crates++;
            EXPECT_EQ(node.castShadows, 1);
        }
        for (const auto& pair : node.userPairs)
            if (pair == std::make_pair(std::string("classname"), std::string("actor")))
                actors++;
    }
    EXPECT_EQ(omni, 4);
    EXPECT_GE(dimmer, 1);
    EXPECT_GE(roundSpot, 1);
    EXPECT_GE(aspectSpot, 1);
    EXPECT_EQ(doors, 1);
    EXPECT_GE(crates, 8);
    EXPECT_EQ(actors, 1);
}

TEST(Scene, FacesRunCounterClockwiseAroundTheirNormalWithStandardMapping)
{
    Scene scene = Sample();
    for (const GenNode& node : scene.nodes)
        for (const GenFace& f : node.mesh.faces) {
            const Vec3 &a = node.mesh.vertices[f.v[0]], &b = node.mesh.vertices[f.v[1]],
                       &c = node.mesh.vertices[f.v[2]];
            // The cross product is as long as twice the triangle's area and points to the side
            // from which a, b, c run counter-clockwise.
            Vec3 n = Cross(b - a, c - a);
            double twiceArea = std::sqrt(Dot(n, n));
            // A triangle without area would make both divisions below divide by zero, so the test
            // stops here.
            ASSERT_GT(twiceArea, 0.0) << node.name;
            // One means the same direction at unit length. For (0,0,0), (64,0,0), (0,64,0), n is
            // (0,0,4096) and a normal of (0,0,1) gives 1; the reverse order would give -1.
            EXPECT_NEAR(Dot(n, f.normal) / twiceArea, 1.0, 1e-9) << node.name;
            // u and v change by one per 64 units along two square axes of
            // the face: their gradients are 1/64 long and at right angles.
            Vec3 e1 = b - a, e2 = c - a;
            double du1 = f.u[1] - f.u[0], du2 = f.u[2] - f.u[0], dv1 = f.t[1] - f.t[0],
                   dv2 = f.t[2] - f.t[0];
            double det = Dot(e1, e1) * Dot(e2, e2) - Dot(e1, e2) * Dot(e1, e2);
            // Finds the vector in the face's plane whose dot products with e1 and e2 are d1 and
            // d2. With e1 = (64,0,0), e2 = (0,64,0), d1 = 1 and d2 = 0, det is 4096 * 4096, p is
            // 1/4096 and q is 0, which gives (1/64,0,0).
            auto gradient = [&](double d1, double d2) {
                double p = (d1 * Dot(e2, e2) - d2 * Dot(e1, e2)) / det;
                double q = (d2 * Dot(e1, e1) - d1 * Dot(e1, e2)) / det;
                return e1 * p + e2 * q;
            };
            Vec3 gu = gradient(du1, du2), gv = gradient(dv1, dv2);
            EXPECT_NEAR(std::sqrt(Dot(gu, gu)) * TEXTURE_SCALE, 1.0, 1e-9) << node.name;
            EXPECT_NEAR(std::sqrt(Dot(gv, gv)) * TEXTURE_SCALE, 1.0, 1e-9) << node.name;
            // The tolerance is finer here because the product is small anyway: two parallel
            // gradients of length 1/64 would give only about 0.00024.
            EXPECT_NEAR(Dot(gu, gv), 0.0, 1e-12) << node.name;
        }
}

TEST(Scene, GeometryLiesOnWholeUnitsAndOnlyPillarsAreSmooth)
{
    Scene scene = Sample();
    for (const GenNode& node : scene.nodes) {
        for (const Vec3& p : node.mesh.vertices)
            for (double c : {p.x, p.y, p.z})
                EXPECT_EQ(c, std::floor(c)) << node.name;
        // Tests both directions: a pillar face without a smoothing group fails, and so does any
        // other face with one.
        for (const GenFace& f : node.mesh.faces)
            EXPECT_EQ(f.smoothing_group != 0, node.name.rfind("PILLAR_", 0) == 0) << node.name;
    }
}

TEST(Scene, TheRoomsTogetherAreClosed)
{
    // Every edge of the room meshes, taken together, is met by another face
    // walking it the other way: no gaps and no T-junctions for light to leak
    // through, doorways included (a passage ends on the next room's opening).
    LevelSettings settings{3, 2};
    Scene scene = BuildLevel(settings);
    // A multiset, since the same directed edge may occur more than once and the counts matter.
    // Vertices go in as stored, without the node's origin, so the room meshes have to share one
    // coordinate space.
    std::multiset<std::pair<Vec3, Vec3>, PositionOrder> edges;
    for (const GenNode& node : scene.nodes) {
        if (node.name.rfind("ROOM_", 0) != 0)
            continue;
        for (const GenFace& f : node.mesh.faces)
            for (int k = 0; k < 3; k++)
                edges.insert({node.mesh.vertices[f.v[k]], node.mesh.vertices[f.v[(k + 1) % 3]]});
    }
    int open = 0;
    // Both directions must occur equally often. An edge walked twice one way and once the other
    // adds three to open, one for each stored entry. A long edge met by two shorter ones has no
    // equal reverse, so it counts too.
    for (const auto& [a, b] : edges)
        if (edges.count({b, a}) != edges.count({a, b}))
            open++;
    EXPECT_EQ(open, 0);
    // With no ROOM_ nodes nothing would be open either; this makes sure that edges were really
    // collected.
    EXPECT_GT(edges.size(), 1000u);
}

TEST(Scene, PresetsAreKnownByName)
{
    LevelSettings settings;
    EXPECT_TRUE(FindPreset("bench", &settings));
    EXPECT_EQ(settings.columns * settings.rows, 484);
    EXPECT_TRUE(FindPreset("tiny", &settings));
    EXPECT_EQ(settings.columns * settings.rows, 3);
    EXPECT_FALSE(FindPreset("huge", &settings));
}

// The maze: about 300 lights of every kind in 25 dimmers, rooms of several
// sizes and floor levels, stairs and slanted faces; the same scene each time.
TEST(Scene, TheMazeHasVariedRoomsStairsSlantsAndZonedDimmers)
{
    LevelSettings settings;
    ASSERT_TRUE(FindPreset("maze", &settings));
    Scene scene = BuildLevel(settings);
    int lights = 0, omni = 0, roundSpot = 0, aspectSpot = 0, stairs = 0, slanted = 0, faces = 0;
    std::set<std::string> dimmers;
    std::set<double> floors, widths;
    for (const GenNode& node : scene.nodes) {
        if (node.kind == NodeKind::OmniLight || node.kind == NodeKind::SpotLight) {
            lights++;
            // Lights that share a DIM_ name are one dimmer, so the set counts names and not
            // lights.
            if (node.name.rfind("DIM_", 0) == 0)
                dimmers.insert(node.name);
            if (node.kind == NodeKind::OmniLight)
                omni++;
            else
                (node.light.aspect > 0 ? aspectSpot : roundSpot)++;
        }
        if (node.name.rfind("MROOM_", 0) == 0) {
            floors.insert(node.origin.z);
            // The limits start the wrong way round, so the first vertex sets both. The width is a
            // difference, which the room's origin does not affect.
            double lo = 1e30, hi = -1e30;
            for (const Vec3& v : node.mesh.vertices) {
                lo = std::fmin(lo, v.x);
                hi = std::fmax(hi, v.x);
            }
            widths.insert(hi - lo);
        }
        for (const GenFace& f : node.mesh.faces) {
            faces++;
            if (f.texture == "stair_stone")
                stairs++;
            // The height part of a unit normal is 1 for floors and ceilings and 0 for upright
            // walls; a 45 degree slope gives about 0.71 and is counted.
            double z = std::fabs(f.normal.z);
            if (z > 0.01 && z < 0.99)
                slanted++;
        }
    }
    EXPECT_EQ(lights, 300);
    EXPECT_EQ(dimmers.size(), 25u);
    EXPECT_GT(omni, 100);
    EXPECT_GT(roundSpot, 10);
    EXPECT_GT(aspectSpot, 10);
    EXPECT_GE(floors.size(), 3u);
    EXPECT_GE(widths.size(), 8u);
    EXPECT_GT(stairs, 100);
    EXPECT_GT(slanted, 100);
    EXPECT_GT(faces, 50000);
    Scene again = BuildLevel(settings);
    // The sizes must agree before the loops below index both scenes with the same numbers; the
    // vertex counts are asserted for the same reason.
    ASSERT_EQ(again.nodes.size(), scene.nodes.size());
    for (size_t i = 0; i < scene.nodes.size(); i++) {
        ASSERT_EQ(again.nodes[i].name, scene.nodes[i].name);
        ASSERT_EQ(again.nodes[i].mesh.vertices.size(), scene.nodes[i].mesh.vertices.size());
        for (size_t k = 0; k < scene.nodes[i].mesh.vertices.size(); k++)
            EXPECT_EQ(again.nodes[i].mesh.vertices[k].z, scene.nodes[i].mesh.vertices[k].z);
    }
}

} // namespace
