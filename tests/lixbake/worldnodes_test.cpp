// Welding, vertex insertion and vertex colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numeric>
#include <random>
#include <string>

#include "nodeworld.h"
#include "worldbuild.h"
#include "cellgrid.h"
#include "edgenodes.h"
#include "exactsum.h"
#include "vertexcolors.h"
#include "weld.h"
#include "worldnodes.h"

namespace {

// Builds nodes, suppressing the phase's printed lines; returns them.
std::string RunBuildWorldNodes(World& world)
{
    testing::internal::CaptureStdout();
    BuildWorldNodes(world);
    return testing::internal::GetCapturedStdout();
}

Vec3 NodeAt(const World& world, int node)
{
    const WorldNode& n = world.WorldNodes[node];
    return Vec3(n.x, n.y, n.z);
}

std::vector<Vec3> LoopPositions(const World& world, int face)
{
    std::vector<Vec3> out;
    for (int w : world.Faces[face].WVerts)
        out.push_back(NodeAt(world, w));
    return out;
}

void ExpectPositions(const std::vector<Vec3>& got, const std::vector<Vec3>& want)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); i++)
        for (int c = 0; c < 3; c++)
            EXPECT_FLOAT_EQ(got[i][c], want[i][c]) << "entry " << i << " component " << c;
}

struct WeldCase {
    float dx, dy, dz;
    int nodes;
};

TEST(WorldNodeWeld, JoinsVerticesWithinOneUnit)
{
    const WeldCase cases[] = {
        {0.9f, 0, 0, 1},       {1.1f, 0, 0, 2},       {1.0f, 0, 0, 1},
        {0, 0, -0.9f, 1},      {0.6f, 0.6f, 0.6f, 2}, // 1.04 apart
        {0.5f, 0.5f, 0.5f, 1},                        // 0.87 apart
    };
    for (const WeldCase& c : cases) {
        World world;
        AddVertexAt(world, 100, 50, 20, 0, 0);
        AddVertexAt(world, 100 + c.dx, 50 + c.dy, 20 + c.dz, 0, 0);
        RunBuildWorldNodes(world);
        EXPECT_EQ(world.nWorldNodes, c.nodes) << c.dx << " " << c.dy << " " << c.dz;
        EXPECT_EQ(world.Verts[0].wvert, 0);
        EXPECT_EQ(world.Verts[1].wvert, c.nodes - 1);
    }
}

TEST(WorldNodeWeld, TakesTheFirstNodeOfTheOrderWithinReach)
{
    World world;
    WeldGrid grid;
    world.NumVerts = 8;
    StartWorldNodes(world, grid);
    int a = FindOrAddWorldNode(world, grid, Vec3(0, 0, 0));
    int b = FindOrAddWorldNode(world, grid, Vec3(1.8, 0, 0));
    // 0.9 from both: the smaller x comes first.
    EXPECT_EQ(FindOrAddWorldNode(world, grid, Vec3(0.9, 0, 0)), a);
    EXPECT_NE(a, b);
    // Equal x: the newer node comes first in the order.
    int c = FindOrAddWorldNode(world, grid, Vec3(10, 0, 0));
    int d = FindOrAddWorldNode(world, grid, Vec3(10, 1.5, 0));
    EXPECT_EQ(FindOrAddWorldNode(world, grid, Vec3(10, 0.75, 0)), d);
    EXPECT_NE(c, d);
    SortWorldNodeOrder(world);
    std::vector<int> order(
        world.WorldNodeOrder.begin(), world.WorldNodeOrder.begin() + world.nWorldNodes);
    EXPECT_EQ(order, (std::vector<int>{a, b, d, c}));
}

// The weld as a scan of the truly ascending order would do it.
struct ReferenceWeld {
    std::vector<Vec3> nodes;
    std::vector<int> order;

    int Find(const Vec3& p)
    {
        for (int n : order)
            if (Distance(nodes[n], p) <= 1.0)
                return n;
        auto at = std::find_if(
            order.begin(), order.end(), [&](int n) { return !(nodes[n].x() < p.x()); });
        order.insert(at, int(nodes.size()));
        nodes.push_back(p);
        return int(nodes.size()) - 1;
    }
};

TEST(WorldNodeWeld, MatchesTheScanOfTheAscendingOrder)
{
    std::mt19937 random(7);
    std::uniform_int_distribution<int> coord(0, 60); // quarter units: many equal x
    World world;
    for (int i = 0; i < 3000; i++)
        AddVertexAt(
            world, coord(random) * 0.25f, coord(random) * 0.25f, coord(random) * 0.25f, 0, 0);
    RunBuildWorldNodes(world);
    ReferenceWeld reference;
    for (int i = 0; i < world.NumVerts; i++) {
        const Vertex& v = world.Verts[i];
        ASSERT_EQ(world.Verts[i].wvert, reference.Find(Vec3(v.x, v.y, v.z))) << "vertex " << i;
    }
    ASSERT_EQ(world.nWorldNodes, int(reference.nodes.size()));
    EXPECT_TRUE(
        std::equal(reference.order.begin(), reference.order.end(), world.WorldNodeOrder.begin()));
    // Every node is more than the weld distance from every other: no crack.
    for (int i = 0; i < world.nWorldNodes; i++)
        for (int j = i + 1; j < world.nWorldNodes; j++)
            ASSERT_GT(Distance(NodeAt(world, i), NodeAt(world, j)), 1.0) << i << " " << j;
}

// ---------------------------------------------------------------------------
// Welding from neighbour lists against welding one vertex after the other

World VertexWorld(const std::vector<Vec3>& points)
{
    World world;
    for (const Vec3& p : points)
        AddVertexAt(world, p.x(), p.y(), p.z(), 0, 0);
    return world;
}

// What a weld leaves: each vertex's node, and the nodes' positions as bits.
struct WeldResult {
    std::vector<int> wvert;
    std::vector<std::vector<uint32_t>> nodes;
    std::vector<int> order;

    bool operator==(const WeldResult&) const = default;
};

WeldResult ResultOf(const World& world)
{
    WeldResult r;
    for (int v = 0; v < world.NumVerts; v++)
        r.wvert.push_back(world.Verts[v].wvert);
    for (int n = 0; n < world.nWorldNodes; n++) {
        const WorldNode& node = world.WorldNodes[n];
        r.nodes.push_back({std::bit_cast<uint32_t>(node.x), std::bit_cast<uint32_t>(node.y),
                           std::bit_cast<uint32_t>(node.z)});
    }
    r.order.assign(world.WorldNodeOrder.begin(), world.WorldNodeOrder.begin() + world.nWorldNodes);
    return r;
}

WeldResult WeldedOneByOne(const std::vector<Vec3>& points)
{
    World world = VertexWorld(points);
    WeldOneByOne(world);
    SortWorldNodeOrder(world);
    EXPECT_EQ(world.MaxWorldNodes, world.NumVerts);
    return ResultOf(world);
}

WeldResult WeldedByNeighbours(const std::vector<Vec3>& points, int threads)
{
    World world = VertexWorld(points);
    world.Threads = WorkerContext(threads);
    EXPECT_TRUE(WeldByNeighbours(world, 1LL << 40));
    SortWorldNodeOrder(world);
    EXPECT_EQ(world.MaxWorldNodes, world.NumVerts);
    return ResultOf(world);
}

// Both forms, on one and on four threads, give the same nodes.
void ExpectSameWelds(const std::vector<Vec3>& points, const char* what)
{
    WeldResult want = WeldedOneByOne(points);
    for (int threads : {1, 4}) {
        WeldResult got = WeldedByNeighbours(points, threads);
        ASSERT_EQ(got.nodes.size(), want.nodes.size()) << what << ", threads " << threads;
        for (size_t v = 0; v < want.wvert.size(); v++)
            ASSERT_EQ(got.wvert[v], want.wvert[v])
                << what << ", vertex " << v << ", threads " << threads;
        EXPECT_TRUE(got == want) << what << ", threads " << threads;
    }
}

struct WeldTable {
    const char* what;
    std::vector<Vec3> points;
};

TEST(WeldByNeighbours, MatchesTheOneByOneWeldOnTheHardCases)
{
    const float huge = 3.0e38f, big = 4.0e6f;
    const float ulp = std::nextafter(huge, INFINITY) - huge;
    const WeldTable cases[] = {
        // A later vertex at an earlier vertex's point takes a node made in
        // between, which comes first in the order.
        {"chain through a repeat",
         {Vec3(0, 0, 0), Vec3(0, 0.55, 0), Vec3(-0.2, 1.1, 0), Vec3(0, 0.55, 0), Vec3(0, 0.55, 0)}},
        {"exactly the weld distance",
         {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, -1, 0), Vec3(0, 0, 1), Vec3(0.6, 0.8, 0),
          Vec3(2, 0, 0), Vec3(1, 1, 0)}},
        {"equal x, the newer first",
         {Vec3(10, 0, 0), Vec3(10, 1.5, 0), Vec3(10, 0.75, 0), Vec3(10, -1.5, 0),
          Vec3(10, -0.75, 0), Vec3(10, 0, 0)}},
        {"zero and minus zero",
         {Vec3(0, 0, 0), Vec3(-0.0, 0, 0), Vec3(0, -0.0, -0.0), Vec3(-0.0, 0.5, 0),
          Vec3(0.0, 0.5, 0)}},
        {"on cell walls",
         {Vec3(4, 4, 4), Vec3(3.999, 4, 4), Vec3(4, 4.999, 4), Vec3(3.0, 3.0, 3.0),
          Vec3(5.0001, 4, 4), Vec3(-4, 0, 0), Vec3(-3.5, 0, 0), Vec3(-4.5, 0, 0)}},
        {"huge coordinates",
         {Vec3(huge, huge, huge), Vec3(huge, huge, huge), Vec3(huge + ulp, huge, huge),
          Vec3(-huge, -huge, -huge), Vec3(huge, -huge, 0), Vec3(huge, -huge, 0.5), Vec3(1e20, 0, 0),
          Vec3(1e20, 0.5, 0)}},
        {"where the slack widens the search",
         {Vec3(big, 0, 0), Vec3(big + 0.5f, 0, 0), Vec3(big + 1, 0, 0), Vec3(big + 1.5f, 0, 0),
          Vec3(big - 0.5f, 0, 0), Vec3(big, big, big), Vec3(big, big, big + 1)}},
        {"not finite",
         {Vec3(NAN, 0, 0), Vec3(NAN, 0, 0), Vec3(INFINITY, 0, 0), Vec3(INFINITY, 0, 0),
          Vec3(0, 0, 0), Vec3(0, -INFINITY, 0), Vec3(0, 0, 0.5)}},
    };
    for (const WeldTable& c : cases)
        ExpectSameWelds(c.points, c.what);
    // The chain: the repeats of (0, 0.55, 0) go to the node of (-0.2, 1.1, 0).
    WeldResult chain = WeldedOneByOne(cases[0].points);
    EXPECT_EQ(chain.wvert, (std::vector<int>{0, 0, 1, 1, 1}));
}

// Clusters of repeated points, points closer than the weld distance and
// chains of near points, over several thousand vertices: enough for the
// lists to be found on several threads.
std::vector<Vec3> CrowdedPoints(unsigned seed, int count)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> lattice(0, 400), kind(0, 9), jitter(-6, 6);
    std::vector<Vec3> points;
    while (int(points.size()) < count) {
        Vec3 p(lattice(random) * 0.5f, lattice(random) * 0.25f, lattice(random) * 0.75f);
        switch (kind(random)) {
        case 0: // a repeat of an earlier point
            if (!points.empty())
                p = points[random() % points.size()];
            break;
        case 1: // near an earlier point
            if (!points.empty()) {
                const Vec3& q = points[random() % points.size()];
                p = Vec3(q.x() + jitter(random) * 0.125f, q.y() + jitter(random) * 0.125f, q.z());
            }
            break;
        default: break;
        }
        points.push_back(p);
    }
    return points;
}

TEST(WeldByNeighbours, MatchesTheOneByOneWeldOnCrowdedPoints)
{
    for (unsigned seed : {1u, 2u, 3u})
        ExpectSameWelds(CrowdedPoints(seed, 9000), "crowded points");
}

TEST(WeldByNeighbours, GivesUpOnTooManyNeighboursAndWeldVerticesStillWelds)
{
    // A lattice a quarter unit apart: dozens of points within reach of each.
    std::vector<Vec3> points;
    for (int i = 0; i < 30; i++)
        for (int j = 0; j < 30; j++)
            for (int k = 0; k < 4; k++)
                points.push_back(Vec3(i * 0.25f, j * 0.25f, k * 0.25f));
    World world = VertexWorld(points);
    world.Threads = WorkerContext(4);
    EXPECT_FALSE(WeldByNeighbours(world, 1000));
    EXPECT_EQ(world.nWorldNodes, 0);
    WeldVertices(world); // past its limit of pairs: one by one
    EXPECT_TRUE(ResultOf(world) == WeldedOneByOne(points));
    ExpectSameWelds(points, "quarter-unit lattice");
}

TEST(WorldNodeOrder, SortsByXThenNewerFirstOnAnyThreads)
{
    std::mt19937 random(11);
    std::uniform_int_distribution<int> coord(-50, 50), special(0, 19);
    World world;
    for (int i = 0; i < 20000; i++) {
        float x = coord(random) * 0.5f;
        switch (special(random)) {
        case 0: x = -0.0f; break;
        case 1: x = 0.0f; break;
        case 2: x = NAN; break;
        case 3: x = INFINITY; break;
        case 4: x = -INFINITY; break;
        default: break;
        }
        AddBareNode(world, x, float(i), 0, {0});
    }
    auto before = [&](int a, int b) {
        float xa = world.WorldNodes[a].x, xb = world.WorldNodes[b].x;
        xa = std::isnan(xa) ? INFINITY : xa;
        xb = std::isnan(xb) ? INFINITY : xb;
        return xa != xb ? xa < xb : a > b;
    };
    std::vector<int> want(world.nWorldNodes);
    std::iota(want.begin(), want.end(), 0);
    std::sort(want.begin(), want.end(), before);
    for (int threads : {1, 3, 16}) {
        world.Threads = WorkerContext(threads);
        std::fill(world.WorldNodeOrder.begin(), world.WorldNodeOrder.end(), -1);
        SortWorldNodeOrder(world);
        ASSERT_TRUE(std::equal(want.begin(), want.end(), world.WorldNodeOrder.begin()))
            << "threads " << threads;
    }
}

template <typename Record>
std::vector<Record> AsVector(const UnfilledArray<Record>& array)
{
    return std::vector<Record>(array.data(), array.data() + array.size());
}

TEST(CellTable, HoldsEveryPointOnceInItsCellInKeyPointItemOrder)
{
    std::vector<Vec3> points = CrowdedPoints(5, 6000);
    points.push_back(Vec3(NAN, 1, 1));
    points.push_back(Vec3(-1e30f, 1e30f, 0));
    CellTable one, four;
    BuildCellTable(one, points, 4.0, WorkerContext(1));
    BuildCellTable(four, points, 4.0, WorkerContext(4));
    EXPECT_EQ(AsVector(one.Start), AsVector(four.Start));
    EXPECT_EQ(AsVector(one.Items), AsVector(four.Items));
    EXPECT_EQ(AsVector(one.Keys), AsVector(four.Keys));
    ASSERT_EQ(one.Items.size(), points.size());
    std::vector<int> seen(points.size(), 0);
    for (size_t i = 0; i < points.size(); i++)
        ForEachCellEntry(one, CellKeyOf(points[i], 4.0), [&](int e) {
            if (one.Items[e] == int(i)) {
                seen[i]++;
                EXPECT_EQ(std::memcmp(one.Points[e].e, points[i].e, sizeof points[i].e), 0);
            }
        });
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), long(points.size()));
    for (size_t b = 0; b + 1 < one.Start.size(); b++)
        for (int e = one.Start[b] + 1; e < one.Start[b + 1]; e++) {
            ASSERT_LE(one.Keys[e - 1], one.Keys[e]);
            bool samePoint =
                one.Keys[e - 1] == one.Keys[e] &&
                std::memcmp(one.Points[e - 1].e, one.Points[e].e, sizeof one.Points[e].e) == 0;
            if (samePoint) {
                ASSERT_LT(one.Items[e - 1], one.Items[e]);
            }
        }
}

TEST(WorldNodeWeld, EmptyWorldsAndWorldsWithoutFacesOnAnyThreads)
{
    for (int threads : {1, 4}) {
        World empty;
        empty.Threads = WorkerContext(threads);
        EXPECT_EQ(RunBuildWorldNodes(empty), "0 World Nodes\n0 verts added to faces\n");
        World bare = VertexWorld(CrowdedPoints(4, 5000));
        bare.Threads = WorkerContext(threads);
        RunBuildWorldNodes(bare);
        EXPECT_TRUE(ResultOf(bare) == WeldedOneByOne(CrowdedPoints(4, 5000)));
    }
}

TEST(WorldNodeWeld, SetsTheTriangleCornersAndPrintsTheCount)
{
    World world;
    AddPlane(world, 0, 0, 1, 0);
    int v0 = AddVertexAt(world, 0, 0, 0, 0, 0);
    int v1 = AddVertexAt(world, 64, 0, 0, 0, 0);
    int v2 = AddVertexAt(world, 0, 64, 0, 0, 0);
    int v3 = AddVertexAt(world, 0.5f, 64, 0, 0, 0);
    AddTriangleOn(world, v0, v1, v2, 0);
    AddTriangleOn(world, v3, v1, v0, 0);
    std::string out = RunBuildWorldNodes(world);
    EXPECT_EQ(out, "3 World Nodes\n0 verts added to faces\n");
    EXPECT_EQ(world.Triangles[0].wv1, 0);
    EXPECT_EQ(world.Triangles[0].wv2, 1);
    EXPECT_EQ(world.Triangles[0].wv3, 2);
    EXPECT_EQ(world.Triangles[1].wv1, 2);
}

// ---------------------------------------------------------------------------
// Nodes on edges

struct EdgeCase {
    const char* what;
    float x, y, z;
    int plane;      // of the node
    int queryPlane; // of the edge's face
    bool found;
};

TEST(EdgeNodes, FindsOnlyNodesInsideTheEdgeOnItsPlane)
{
    const EdgeCase cases[] = {
        {"middle", 5, 0, 0, 0, 0, true},
        {"near the start", 0.5f, 0, 0, 0, 0, false},
        {"near the end", 9.5f, 0, 0, 0, 0, false},
        {"just clear of the start", 1.2f, 0, 0, 0, 0, true},
        {"off the line", 5, 0.01f, 0, 0, 0, false},
        {"within the tolerance", 5, 0.0005f, 0, 0, 0, true},
        {"another plane", 5, 0, 0, 1, 0, false},
        {"any plane", 5, 0, 0, 1, -1, true},
        {"beyond the end", 11, 0, 0, 0, 0, false},
        {"before the start", -3, 0, 0, 0, 0, false},
    };
    for (const EdgeCase& c : cases) {
        World world;
        int a = AddBareNode(world, 0, 0, 0, {0});
        int b = AddBareNode(world, 10, 0, 0, {0});
        int q = AddBareNode(world, c.x, c.y, c.z, {c.plane});
        EdgeGrid grid;
        FinishBareNodes(world, grid);
        EdgeScratch scratch;
        int count = FindNodesOnEdge(world, grid, a, b, c.queryPlane, scratch);
        const std::vector<EdgeNode>& found = scratch.found;
        ASSERT_EQ(count, c.found ? 1 : 0) << c.what;
        if (c.found) {
            EXPECT_EQ(found[0].node, q) << c.what;
            EXPECT_NEAR(found[0].t, c.x / 10, 1e-6) << c.what;
        }
    }
}

TEST(EdgeNodes, ShortEdgesTakeNoNodes)
{
    World world;
    int a = AddBareNode(world, 0, 0, 0, {0});
    int b = AddBareNode(world, 0.03f, 0, 0, {0}); // squared length 0.0009
    EdgeGrid grid;
    FinishBareNodes(world, grid);
    EdgeScratch scratch;
    EXPECT_EQ(FindNodesOnEdge(world, grid, a, b, 0, scratch), 0);
}

TEST(EdgeNodes, TakeAnyNumberOfNodesOnOneEdge)
{
    World world;
    int a = AddBareNode(world, 0, 0, 0, {0});
    int b = AddBareNode(world, 0, 0, 300, {0});
    std::vector<int> between;
    for (int i = 1; i < 150; i++)
        between.push_back(AddBareNode(world, 0, 0, 300.0f - 2.0f * i, {0}));
    EdgeGrid grid;
    FinishBareNodes(world, grid);
    EdgeScratch scratch;
    ASSERT_EQ(FindNodesOnEdge(world, grid, a, b, 0, scratch), 149);
    const std::vector<EdgeNode>& found = scratch.found;
    // All share x = 0: the order has the newest first.
    for (int i = 0; i < 149; i++)
        EXPECT_EQ(found[i].node, between[148 - i]);
}

TEST(VertexInsertion, InsertsMoreThanSixtyFourNodesOnAnEdge)
{
    World world;
    int floor = AddPlane(world, 0, 0, 1, 0);
    AddFaceAt(world, {Vec3(0, 0, 0), Vec3(0, 10, 0), Vec3(200, 10, 0), Vec3(200, 0, 0)}, floor);
    // Small faces below the bottom edge, their corners on it 1.5 apart.
    for (int i = 1; i <= 65; i++)
        AddFaceAt(
            world, {Vec3(3.0 * i, 0, 0), Vec3(3.0 * i + 1.5, 0, 0), Vec3(3.0 * i, -5, 0)}, floor);
    std::string out = RunBuildWorldNodes(world);
    EXPECT_NE(out.find("130 verts added to faces\n"), std::string::npos) << out;
    const Face& face = world.Faces[0];
    ASSERT_EQ(face.nverts, 4 + 130);
    std::vector<Vec3> loop = LoopPositions(world, 0);
    for (size_t k = 4; k < loop.size(); k++)
        EXPECT_LT(loop[k].x(), loop[k - 1].x()) << k; // from (200, 0) back towards (0, 0)
}

// The edge search as a scan of the whole ascending order.
std::vector<int> ReferenceEdgeNodes(const World& world, int a, int b, int plane)
{
    std::vector<int> out;
    Vec3 A = NodeAt(world, a), B = NodeAt(world, b), d = B - A;
    double len2 = Dot(d, d);
    if (len2 < 0.001)
        return out;
    for (int i = 0; i < world.nWorldNodes; i++) {
        int q = world.WorldNodeOrder[i];
        if (q == a || q == b)
            continue;
        Vec3 Q = NodeAt(world, q);
        double t = Dot(d, Q - A) / len2;
        if (t < 0 || t > 1)
            continue;
        Vec3 X = A + d * t;
        if (Distance(X, Q) >= 0.001 || Distance(X, A) <= 1.0 || Distance(X, B) <= 1.0)
            continue;
        const IntList& planes = world.WorldNodes[q].Planes;
        if (plane >= 0 && std::find(planes.begin(), planes.end(), plane) == planes.end())
            continue;
        out.push_back(q);
    }
    return out;
}

// Random edges between lattice nodes, dense (searched through the grid)
// and on a few long rows (searched along the x order), against the scan.
void CheckEdgesAgainstTheScan(int columns, int rows, int nodes, unsigned seed, int threads = 1)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> column(0, columns - 1), row(0, rows - 1), pick(0, 2);
    World world;
    world.Threads = WorkerContext(threads);
    for (int i = 0; i < nodes; i++)
        AddBareNode(world, column(random) * 1.5f, row(random) * 1.5f, 0, {pick(random) % 2});
    EdgeGrid grid;
    FinishBareNodes(world, grid);
    std::uniform_int_distribution<int> node(0, nodes - 1);
    EdgeScratch scratch;
    int hits = 0;
    for (int e = 0; e < 400; e++) {
        int a = node(random), b = node(random);
        int plane = pick(random) - 1;
        std::vector<int> want = ReferenceEdgeNodes(world, a, b, plane);
        FindNodesOnEdge(world, grid, a, b, plane, scratch);
        std::vector<int> got;
        for (const EdgeNode& n : scratch.found)
            got.push_back(n.node);
        ASSERT_EQ(got, want) << "edge " << a << " " << b;
        hits += int(got.size());
    }
    EXPECT_GT(hits, 0);
}

TEST(EdgeNodes, DenseLatticeMatchesTheScan)
{
    CheckEdgesAgainstTheScan(40, 40, 1200, 3);
}
TEST(EdgeNodes, LongRowsMatchTheScan)
{
    CheckEdgesAgainstTheScan(200, 3, 60, 5);
}
TEST(EdgeNodes, AGridBuiltOnThreadsMatchesTheScan)
{
    CheckEdgesAgainstTheScan(90, 90, 6000, 7, 4);
}

// A square face 0..10 on z = 0 and, below its bottom edge, faces whose
// corners lie on that edge.
TEST(VertexInsertion, InsertsEdgeNodesInOrderOfDistance)
{
    World world;
    int floor = AddPlane(world, 0, 0, 1, 0);
    int wall = AddPlane(world, 0, 1, 0, 0);
    AddFaceAt(world, {Vec3(0, 0, 0), Vec3(0, 10, 0), Vec3(10, 10, 0), Vec3(10, 0, 0)}, floor);
    AddFaceAt(world, {Vec3(7, 0, 0), Vec3(5, 0, 0), Vec3(6, -4, 0)}, floor);
    AddFaceAt(world, {Vec3(2, 0, 0), Vec3(3, -4, 0), Vec3(4, -4, 0)}, floor);
    // A corner on the edge but of a face on another plane.
    AddFaceAt(world, {Vec3(8.5, 0, 0), Vec3(8.5, 0, 5), Vec3(9, 0, 5)}, wall);
    std::string out = RunBuildWorldNodes(world);
    EXPECT_NE(out.find("3 verts added to faces\n"), std::string::npos) << out;
    ExpectPositions(
        LoopPositions(world, 0), {Vec3(0, 0, 0), Vec3(0, 10, 0), Vec3(10, 10, 0), Vec3(10, 0, 0),
                                  Vec3(7, 0, 0), Vec3(5, 0, 0), Vec3(2, 0, 0)});
    EXPECT_EQ(world.Faces[0].nverts, 7);
    EXPECT_EQ(world.Faces[0].VertexColors.size(), 21u);
}

TEST(VertexInsertion, RemovesRepeatedNodes)
{
    World world;
    int floor = AddPlane(world, 0, 0, 1, 0);
    // Two consecutive vertices weld into one node.
    AddFaceAt(world, {Vec3(0, 0, 0), Vec3(0.5, 0, 0), Vec3(0, 10, 0), Vec3(10, 10, 0)}, floor);
    // The last vertex welds into the first: the first entry goes.
    AddFaceAt(world, {Vec3(20, 0, 0), Vec3(20, 10, 0), Vec3(30, 10, 0), Vec3(20.3, 0, 0)}, floor);
    // Everything welds into one node.
    AddFaceAt(world, {Vec3(50, 0, 0), Vec3(50.2, 0, 0), Vec3(50.4, 0, 0)}, floor);
    RunBuildWorldNodes(world);
    ExpectPositions(LoopPositions(world, 0), {Vec3(0, 0, 0), Vec3(0, 10, 0), Vec3(10, 10, 0)});
    ExpectPositions(LoopPositions(world, 1), {Vec3(20, 10, 0), Vec3(30, 10, 0), Vec3(20, 0, 0)});
    EXPECT_EQ(world.Faces[1].nverts, 3);
    EXPECT_TRUE(world.Faces[2].WVerts.empty());
    EXPECT_EQ(world.Faces[2].nverts, 0);
}

TEST(VertexInsertion, ListsEachPlaneAndSystemOnceAndFacesPerUse)
{
    World world;
    int floor = AddPlane(world, 0, 0, 1, 0);
    AddFaceAt(world, {Vec3(0, 0, 0), Vec3(0, 10, 0), Vec3(10, 10, 0), Vec3(10, 0, 0)}, floor, 1);
    AddFaceAt(world, {Vec3(0, 0, 0), Vec3(10, 0, 0), Vec3(5, -5, 0)}, floor, 2);
    AddFaceAt(world, {Vec3(4, 0, 0), Vec3(6, 0, 0), Vec3(5, -3, 0)}, floor, 2);
    RunBuildWorldNodes(world);
    const WorldNode& origin = world.WorldNodes[world.Verts[0].wvert];
    EXPECT_EQ(ToVector(origin.Planes), std::vector<int>{floor});
    EXPECT_EQ(ToVector(origin.TextureSystems), (std::vector<int>{2, 1}));
    // Before insertion and after it: faces 0 and 1 twice each.
    EXPECT_EQ(ToVector(origin.Faces), (std::vector<int>{1, 0, 1, 0}));
    // (4, 0, 0) was inserted into faces 0 and 1: they list it once each.
    const WorldNode& inserted = world.WorldNodes[world.Verts[7].wvert];
    EXPECT_EQ(ToVector(inserted.Faces), (std::vector<int>{2, 1, 0, 2}));
}

// Samples on a grid over the square from corner to corner + side, every
// step units, with colours from colour(x, y).
SmallLixelArray GridSamples(const Vec3& corner, float side, float step,
                            const std::function<Vec3(int, int)>& colour)
{
    SmallLixelArray out;
    int n = int(side / step);
    for (int i = 0; i <= n; i++)
        for (int j = 0; j <= n; j++)
            out.push_back(Sample(
                Vec3(corner.x() + i * step, corner.y() + j * step, corner.z()), colour(i, j)));
    return out;
}

// A lattice of squares sharing corners, on two planes and several systems.
void AddSquareLattice(World& world, int side)
{
    int floor = AddPlane(world, 0, 0, 1, 0);
    int other = AddPlane(world, 0, 0, -1, 0);
    for (int i = 0; i < side; i++)
        for (int j = 0; j < side; j++) {
            float x = float(16 * i), y = float(16 * j);
            AddFaceAt(
                world,
                {Vec3(x, y, 0), Vec3(x, y + 16, 0), Vec3(x + 16, y + 16, 0), Vec3(x + 16, y, 0)},
                (i + j) % 3 == 0 ? other : floor, (i * 7 + j) % 5);
        }
}

// Every step shares its work out among the threads; what each makes must
// not depend on how many there are: the welds, the node order, the loops
// with their inserted nodes, the node lists (each in the order one thread
// fills it) and the colours. The lattice is large enough for every step to
// run on several threads.
TEST(VertexInsertion, NothingDependsOnTheThreads)
{
    const int side = 64;
    std::vector<World> worlds(3);
    const int threads[] = {1, 4, 16};
    for (size_t w = 0; w < worlds.size(); w++) {
        World& world = worlds[w];
        AddSquareLattice(world, side);
        // Corners of smaller squares on the lattice's edges, for insertions.
        int floor = 0;
        for (int i = 1; i < side; i += 3) // below squares on the floor
            AddFaceAt(world,
                      {Vec3(16 * i + 8, 0, 0), Vec3(16 * i + 4, -4, 0), Vec3(16 * i + 12, -4, 0)},
                      floor);
        for (int f = 0; f < world.NumFaces; f++) {
            const Vertex& corner = world.Verts[world.Faces[f].Verts.front()];
            GiveSamples(
                world, f, GridSamples(Vec3(corner.x, corner.y, 0), 15, 5, [&](int i, int j) {
                    return Vec3(f % 7 / 8.0, i / 4.0, j / 16.0);
                }));
        }
        world.Threads = WorkerContext(threads[w]);
        RunBuildWorldNodes(world);
    }
    const World& one = worlds[0];
    for (size_t w = 1; w < worlds.size(); w++) {
        const World& other = worlds[w];
        SCOPED_TRACE(testing::Message() << threads[w] << " threads");
        EXPECT_TRUE(ResultOf(one) == ResultOf(other));
        ASSERT_EQ(one.nWorldNodes, other.nWorldNodes);
        for (int n = 0; n < one.nWorldNodes; n++) {
            const WorldNode& a = one.WorldNodes[n];
            const WorldNode& b = other.WorldNodes[n];
            ASSERT_EQ(ToVector(a.Faces), ToVector(b.Faces)) << "node " << n;
            ASSERT_EQ(ToVector(a.Planes), ToVector(b.Planes)) << "node " << n;
            ASSERT_EQ(ToVector(a.TextureSystems), ToVector(b.TextureSystems)) << "node " << n;
        }
        for (int f = 0; f < one.NumFaces; f++) {
            ASSERT_EQ(ToVector(one.Faces[f].WVerts), ToVector(other.Faces[f].WVerts))
                << "face " << f;
            ASSERT_EQ(one.Faces[f].VertexColors, other.Faces[f].VertexColors) << "face " << f;
        }
    }
    // An inner corner is shared by four squares, each entering it twice;
    // the small faces' corners went into the lattice's bottom edges.
    const WorldNode& inner = one.WorldNodes[one.Verts[4 * (side + 1) + 2].wvert];
    EXPECT_EQ(ListCount(inner.Faces), 8);
    EXPECT_EQ(ListCount(one.Faces[side].WVerts), 5);
}

// ---------------------------------------------------------------------------
// Colours

struct ByteCase {
    Vec3 color;
    float multiplier;
    unsigned char r, g, b;
};

TEST(ColorBytes, ScaleAndClampEachComponent)
{
    const ByteCase cases[] = {
        {Vec3(0, 0, 0), 512, 1, 1, 1},          {Vec3(2, 1, 0.5), 512, 254, 127, 63},
        {Vec3(0.25, 0, 0), 512, 128, 1, 1},     {Vec3(0.1, 0.2, 0.3), 512, 51, 102, 153},
        {Vec3(-1, 0.001, 0.4), 512, 1, 1, 204}, {Vec3(0.5, 0.5, 0.5), 510, 255, 255, 255},
    };
    for (const ByteCase& c : cases) {
        unsigned char out[3];
        ColorToBytes(c.color, c.multiplier, out);
        EXPECT_EQ(out[0], c.r) << c.color.x() << " " << c.color.y() << " " << c.color.z();
        EXPECT_EQ(out[1], c.g) << c.color.x() << " " << c.color.y() << " " << c.color.z();
        EXPECT_EQ(out[2], c.b) << c.color.x() << " " << c.color.y() << " " << c.color.z();
    }
}

// The colour step tests squared distances against SquaredLimit instead of
// distances against the radius: the two must agree for every value.
TEST(ColorDistances, SquaredLimitAgreesWithTheRootEverywhere)
{
    std::mt19937_64 random(9);
    std::uniform_real_distribution<double> radii(0.0, 600.0);
    std::vector<double> cases = {250.0,  1.0, 0.5,  1e-300,   1e300, 3.0,
                                 7.0e10, 0.0, -2.0, INFINITY, NAN,   std::nextafter(250.0, 0.0)};
    for (int i = 0; i < 2000; i++)
        cases.push_back(radii(random));
    for (double r : cases) {
        double limit = SquaredLimit(r);
        std::vector<double> s = {0.0, r * r, limit, INFINITY, NAN, 1.0};
        double below = limit, above = limit;
        for (int k = 0; k < 4; k++) {
            if (below > 0)
                below = std::nextafter(below, 0.0);
            above = std::nextafter(above, INFINITY);
            s.push_back(below);
            s.push_back(above);
        }
        for (double v : s)
            ASSERT_EQ(std::sqrt(v) < r, v < limit) << "radius " << r << " square " << v;
    }
    EXPECT_EQ(SquaredLimit(250.0), 62500.0);
}

std::vector<int> BytesAt(const std::vector<unsigned char>& colors, size_t at)
{
    return {colors[at], colors[at + 1], colors[at + 2]};
}

// Two faces of one plane sharing the edge (0,0,0)-(0,100,0).
struct TwoFaces {
    World world;
    int left, right, other;

    TwoFaces()
    {
        int floor = AddPlane(world, 0, 0, 1, 0);
        int wall = AddPlane(world, 1, 0, 0, 0);
        left = AddFaceAt(world, {Vec3(0, 0, 0), Vec3(0, 100, 0), Vec3(-100, 100, 0)}, floor);
        right = AddFaceAt(world, {Vec3(0, 0, 0), Vec3(100, 100, 0), Vec3(0, 100, 0)}, floor);
        other = AddFaceAt(world, {Vec3(0, 0, 0), Vec3(0, 0, 50), Vec3(0, 50, 50)}, wall);
    }
};

TEST(VertexColors, AverageTheNearSamplesOfTheFaceSet)
{
    TwoFaces s;
    // Near the origin on the left, far on the right; the wall's sample is on
    // another plane and never counts for the floor.
    GiveSamples(s.world, s.left, {Sample(Vec3(-10, 10, 0), Vec3(0.1, 0, 0))});
    GiveSamples(s.world, s.right,
                {Sample(Vec3(10, 10, 0), Vec3(0.3, 0, 0)), Sample(Vec3(300, 0, 0), Vec3(0, 1, 0))});
    GiveSamples(s.world, s.other, {Sample(Vec3(0, 1, 1), Vec3(0, 0, 0.4))});
    RunBuildWorldNodes(s.world);
    // Near the origin: (0.1 + 0.3) / 2 = 0.2 -> 102.
    EXPECT_EQ(BytesAt(s.world.Faces[s.left].VertexColors, 0), (std::vector<int>{102, 1, 1}));
    EXPECT_EQ(BytesAt(s.world.Faces[s.right].VertexColors, 0), (std::vector<int>{102, 1, 1}));
    // The wall sees only its own sample.
    EXPECT_EQ(BytesAt(s.world.Faces[s.other].VertexColors, 0), (std::vector<int>{1, 1, 204}));
}

TEST(VertexColors, FallBackToAllSamplesThenToBlack)
{
    TwoFaces s;
    // Every sample is 250 or more from (0, 0, 0).
    GiveSamples(s.world, s.left, {Sample(Vec3(-250, 0, 0), Vec3(0.1, 0, 0))});
    GiveSamples(s.world, s.right, {Sample(Vec3(0, 300, 0), Vec3(0.3, 0, 0))});
    RunBuildWorldNodes(s.world);
    EXPECT_EQ(BytesAt(s.world.Faces[s.left].VertexColors, 0), (std::vector<int>{102, 1, 1}));
    // The wall has no sample at all.
    EXPECT_EQ(BytesAt(s.world.Faces[s.other].VertexColors, 0), (std::vector<int>{1, 1, 1}));
}

TEST(VertexColors, GatherAtMostTwoHundredFiftySixFaces)
{
    World world;
    int floor = AddPlane(world, 0, 0, 1, 0);
    // A fan of 300 faces around the origin, each with its own two rim
    // corners. The origin lists them newest first, so the set holds faces
    // 299 down to 44; the older faces' red samples are left out.
    const int kFaces = 300, kLeftOut = kFaces - 256;
    for (int i = 0; i < kFaces; i++) {
        double a = 2 * M_PI * (2 * i) / (2 * kFaces), b = 2 * M_PI * (2 * i + 1) / (2 * kFaces);
        int f = AddFaceAt(world,
                          {Vec3(0, 0, 0), Vec3(1000 * std::cos(a), 1000 * std::sin(a), 0),
                           Vec3(1000 * std::cos(b), 1000 * std::sin(b), 0)},
                          floor);
        Vec3 color = i < kLeftOut ? Vec3(0.25, 0, 0) : Vec3(0, 0, 0.25);
        GiveSamples(world, f, {Sample(Vec3(1, 1, 0), color)});
    }
    RunBuildWorldNodes(world);
    ASSERT_EQ(world.nWorldNodes, 1 + 2 * kFaces);
    for (int f : {0, kLeftOut, kFaces - 1})
        EXPECT_EQ(BytesAt(world.Faces[f].VertexColors, 0), (std::vector<int>{1, 1, 128})) << f;
}

// The colour of the node at the origin for the faces' samples, as the
// average of every sample nearer than 250: the sums are exact when the
// colours are coarse, so any order of adding gives them.
std::vector<int> NearAverageBytes(const std::vector<SmallLixelArray>& faces, float multiplier)
{
    long double sum[3] = {0, 0, 0};
    long long count = 0;
    for (const SmallLixelArray& samples : faces)
        for (const SmallLixel& sample : samples)
            if (Distance(sample.Position, Vec3(0, 0, 0)) < 250.0) {
                for (int c = 0; c < 3; c++)
                    sum[c] += sample.Color[c];
                count++;
            }
    unsigned char bytes[3];
    ColorToBytes(Vec3(double(sum[0] / count), double(sum[1] / count), double(sum[2] / count)),
                 multiplier, bytes);
    return {bytes[0], bytes[1], bytes[2]};
}

// Large faces around the origin with thousands of samples: whole faces
// inside the radius, outside it and across it, their samples in runs on
// both sides of it. With coarse colours the sums come from whole runs; with
// colours too fine for exact sums, sample by sample; the bytes are the
// near average either way.
TEST(VertexColors, AverageTheNearSamplesOfLargeFacesByRunsOrOneByOne)
{
    for (bool coarse : {true, false}) {
        World world;
        int floor = AddPlane(world, 0, 0, 1, 0);
        int across = AddFaceAt(
            world, {Vec3(0, 0, 0), Vec3(0, 600, 0), Vec3(600, 600, 0), Vec3(600, 0, 0)}, floor);
        int inside = AddFaceAt(world, {Vec3(0, 0, 0), Vec3(-100, 0, 0), Vec3(-100, 100, 0)}, floor);
        int outside =
            AddFaceAt(world, {Vec3(0, 0, 0), Vec3(0, -600, 0), Vec3(-600, -600, 0)}, floor);
        auto colour = [&](int i, int j) {
            if (coarse)
                return Vec3((i % 7) / 64.0, (j % 5) / 32.0, ((i + j) % 3) / 128.0);
            return Vec3((i % 7) / 64.0 + 1e-9 * j, 1e-30 * (i + 1), (j % 5) / 32.0 + 3e-8 * i);
        };
        std::vector<SmallLixelArray> samples = {
            GridSamples(Vec3(1, 1, 0), 598, 7, colour),
            GridSamples(Vec3(-99, 1, 0), 60, 3, colour),
            GridSamples(Vec3(-599, -599, 0), 300, 11, colour),
        };
        GiveSamples(world, across, samples[0]);
        GiveSamples(world, inside, samples[1]);
        GiveSamples(world, outside, samples[2]);
        RunBuildWorldNodes(world);
        std::vector<int> want = NearAverageBytes(samples, world.Settings.LightMultiplier);
        for (int f : {across, inside, outside})
            EXPECT_EQ(BytesAt(world.Faces[f].VertexColors, 0), want)
                << (coarse ? "coarse" : "fine") << " colours, face " << f;
    }
}

TEST(DimmerColors, EachPresentDimmerAveragesItsOwnSamples)
{
    TwoFaces s;
    AddDimmers(s.world, 3);
    Vec3 near(-1, 1, 0), near2(1, 1, 0);
    // Dimmers 0 and 1 on both faces, dimmer 2 on the left face only.
    GiveDimmerSamples(s.world, s.left,
                      {{2, {Sample(near, Vec3(0, 0, 0.4))}},
                       {1, {Sample(near, Vec3(0, 0.2, 0)), Sample(near, Vec3(0, 0.2, 0))}},
                       {0, {Sample(near, Vec3(0.1, 0, 0))}}});
    GiveDimmerSamples(s.world, s.right, {{1, {Sample(near2, Vec3(0, 0.2, 0))}}, {0, {}}});
    RunBuildWorldNodes(s.world);
    const Face& left = s.world.Faces[s.left];
    const Face& right = s.world.Faces[s.right];
    ASSERT_EQ(left.DimmerColors.size(), 3u * 3 * 3);
    ASSERT_EQ(right.DimmerColors.size(), 2u * 3 * 3);
    // Slot order is the Dimmers list order: left 2, 1, 0; right 1, 0.
    int k = 0; // the origin is the first loop entry of both faces
    EXPECT_EQ(BytesAt(left.DimmerColors, (0 * 3 + k) * 3), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(BytesAt(left.DimmerColors, (1 * 3 + k) * 3), (std::vector<int>{1, 102, 1}));
    EXPECT_EQ(BytesAt(left.DimmerColors, (2 * 3 + k) * 3), (std::vector<int>{51, 1, 1}));
    EXPECT_EQ(BytesAt(right.DimmerColors, (0 * 3 + k) * 3), (std::vector<int>{1, 102, 1}));
    EXPECT_EQ(BytesAt(right.DimmerColors, (1 * 3 + k) * 3), (std::vector<int>{51, 1, 1}));
}

TEST(DimmerColors, ADimmerWithoutSamplesIsBlack)
{
    TwoFaces s;
    AddDimmers(s.world, 1);
    GiveDimmerSamples(s.world, s.other, {{0, {}}});
    GiveSamples(s.world, s.other, {Sample(Vec3(0, 1, 1), Vec3(0, 0, 0.4))});
    RunBuildWorldNodes(s.world);
    const Face& wall = s.world.Faces[s.other];
    for (int k = 0; k < 3; k++)
        EXPECT_EQ(BytesAt(wall.DimmerColors, k * 3), (std::vector<int>{1, 1, 1})) << k;
}

TEST(DimmerColors, ASplitFaceDoesNotHideTheDimmersOfItsPieces)
{
    World world;
    AddDimmers(world, 1);
    int floor = AddPlane(world, 0, 0, 1, 0);
    // The face as it was before lighting cut it, then its two pieces.
    int whole = AddFaceAt(world, {Vec3(0, 0, 0), Vec3(-100, 100, 0), Vec3(100, 100, 0)}, floor);
    int left = AddFaceAt(world, {Vec3(0, 0, 0), Vec3(0, 100, 0), Vec3(-100, 100, 0)}, floor);
    int right = AddFaceAt(world, {Vec3(0, 0, 0), Vec3(100, 100, 0), Vec3(0, 100, 0)}, floor);
    ListPush(world.Faces[whole].SubFaces, right);
    ListPush(world.Faces[whole].SubFaces, left);
    GiveSamples(world, left, {Sample(Vec3(-1, 2, 0), Vec3(0.3, 0, 0))});
    GiveSamples(world, right, {Sample(Vec3(1, 2, 0), Vec3(0.3, 0, 0))});
    GiveDimmerSamples(world, left, {{0, {Sample(Vec3(-1, 2, 0), Vec3(0.1, 0, 0))}}});
    GiveDimmerSamples(world, right, {{0, {Sample(Vec3(1, 2, 0), Vec3(0.1, 0, 0))}}});
    RunBuildWorldNodes(world);
    // The origin is the first loop entry of both pieces.
    for (int f : {left, right}) {
        EXPECT_EQ(BytesAt(world.Faces[f].DimmerColors, 0), (std::vector<int>{51, 1, 1})) << f;
        EXPECT_EQ(BytesAt(world.Faces[f].VertexColors, 0), (std::vector<int>{153, 1, 1})) << f;
    }
    const WorldNode& origin = world.WorldNodes[world.Verts[0].wvert];
    EXPECT_EQ(ToVector(origin.Faces), (std::vector<int>{right, left, right, left}));
    EXPECT_EQ(ToVector(origin.Planes), std::vector<int>{floor});
}

} // namespace
