#include "weld.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "blocks.h"
#include "keysort.h"
#include "lixassert.h"

namespace {

// Cells of the weld grid: nodes are more than kWeldDistance apart, so a cell
// holds a bounded number of them whatever the level.
constexpr double kWeldCellSize = 4.0;
// Neighbour list entries allowed per vertex before welding falls back to
// one vertex after the other (only levels with many distinct points closer
// than the weld distance come near it).
constexpr long long kWeldPairsPerVertex = 8;
constexpr long long kWeldPairsMin = 4096;

// An unsigned number in the order of the float x (not NaN): equal floats,
// 0 and -0 among them, give equal numbers.
uint32_t AscendingBits(float x)
{
    uint32_t u = FloatBits(x == 0.0f ? 0.0f : x);
    return (u & 0x80000000u) ? ~u : (u | 0x80000000u);
}

// The box of cells a weld search for p looks at: every cell that can hold
// a node within the weld distance, with room for rounding.
void WeldSearchBox(const Vec3& p, double lo[3], double hi[3])
{
    for (int i = 0; i < 3; i++) {
        double reach = kWeldDistance + Slack(p[i]);
        lo[i] = p[i] - reach;
        hi[i] = p[i] + reach;
    }
}

// True when a vertex at p welds to a node at node.
bool WithinWeld(const Vec3& node, const Vec3& p)
{
    return Distance(node, p) <= kWeldDistance;
}

// Makes node n, at p.
void SetWorldNode(World& world, int n, const Vec3& p)
{
    WorldNode& node = world.WorldNodes[n];
    node = WorldNode();
    node.x = p.x();
    node.y = p.y();
    node.z = p.z();
}

// Makes the next node, at p.
int AddWorldNode(World& world, const Vec3& p)
{
    const int MaxWorldNodes = world.MaxWorldNodes, nWorldNodes = world.nWorldNodes;
    LIX_ASSERT(MaxWorldNodes>nWorldNodes);
    int n = world.nWorldNodes++;
    SetWorldNode(world, n, p);
    return n;
}

// No node yet, and records for nodes of them: a weld makes at most a node
// per vertex, and records for that many when it does not know beforehand
// how many it makes. The records are made on one thread, so fewer take
// less time.
void AllocateWorldNodes(World& world, int nodes)
{
    world.MaxWorldNodes = world.NumVerts;
    world.nWorldNodes = 0;
    AssignWithThreads(world.WorldNodes, size_t(nodes), WorldNode(), world.Threads);
    AssignWithThreads(world.WorldNodeOrder, size_t(nodes), 0, world.Threads);
}

} // namespace

Vec3 NodePosition(const World& world, int node)
{
    const WorldNode& n = world.WorldNodes[node];
    return Vec3(n.x, n.y, n.z);
}

// The x a node is ordered by; a NaN sorts after every number.
float OrderX(const World& world, int node)
{
    float x = world.WorldNodes[node].x;
    return std::isnan(x) ? INFINITY : x;
}

// True when node a comes before node b in WorldNodeOrder.
bool NodeBefore(const World& world, int a, int b)
{
    float xa = OrderX(world, a), xb = OrderX(world, b);
    if (xa != xb)
        return xa < xb;
    return a > b;
}

void StartWorldNodes(World& world, WeldGrid& grid)
{
    AllocateWorldNodes(world, world.NumVerts);
    grid.CellSize = kWeldCellSize;
    grid.Heads.clear();
    grid.Heads.reserve(world.MaxWorldNodes);
    grid.Next.assign(world.MaxWorldNodes, -1);
}

int FindOrAddWorldNode(World& world, WeldGrid& grid, const Vec3& p)
{
    double lo[3], hi[3];
    WeldSearchBox(p, lo, hi);
    int best = -1;
    ForEachCell(lo, hi, grid.CellSize, [&](uint64_t key) {
        auto it = grid.Heads.find(key);
        if (it == grid.Heads.end())
            return;
        for (int n = it->second; n >= 0; n = grid.Next[n])
            if (WithinWeld(NodePosition(world, n), p) && (best < 0 || NodeBefore(world, n, best)))
                best = n;
    });
    if (best >= 0)
        return best;
    int n = AddWorldNode(world, p);
    auto [cell, added] = grid.Heads.try_emplace(CellKeyOf(p, grid.CellSize), -1);
    grid.Next[n] = cell->second;
    cell->second = n;
    return n;
}

void SortWorldNodeOrder(World& world)
{
    const int n = world.nWorldNodes;
    if (int(world.WorldNodeOrder.size()) < n)
        world.WorldNodeOrder.resize(n);
    // Ascending x, then descending index: NodeBefore as one number.
    UnfilledArray<uint64_t> keys(n), sorted(n); // filled for every node below
    ForEachIndex(n, world.Threads, [&](int i) {
        keys[i] = (uint64_t(AscendingBits(OrderX(world, i))) << 32) | uint64_t(~uint32_t(i));
    });
    SortKeysInParts({keys.data(), keys.size()}, {sorted.data(), sorted.size()}, world.Threads);
    ForEachIndex(
        n, world.Threads, [&](int i) { world.WorldNodeOrder[i] = int(~uint32_t(sorted[i])); });
}

void WeldOneByOne(World& world)
{
    WeldGrid weld;
    StartWorldNodes(world, weld);
    for (int v = 0; v < world.NumVerts; v++) {
        Vertex& vertex = world.Verts[v];
        vertex.wvert = FindOrAddWorldNode(world, weld, Vec3(vertex.x, vertex.y, vertex.z));
    }
}

// A vertex can make a node only if no earlier vertex lies at exactly its
// point: that one made a node there or welded to one within reach, which
// is as near to this vertex. Such vertices are left out of the neighbour
// lists, and only the first vertex at each point (its "primary") needs a
// list. Points that are not finite are never within reach of anything,
// themselves included, so each such vertex stands for itself.
bool WeldByNeighbours(World& world, long long pairLimit)
{
    const int n = world.NumVerts;
    const WorkerContext& threads = world.Threads;
    // Filled for every vertex, entry and vertex of a block before use.
    UnfilledArray<Vec3> points(n);
    ForEachIndex(n, threads, [&](int v) {
        const Vertex& vertex = world.Verts[v];
        points[v] = Vec3(vertex.x, vertex.y, vertex.z);
    });
    // Equal points lie side by side in a bucket, the first vertex first.
    CellTable table;
    UnfilledArray<int> primary(n);
    UnfilledArray<char> isPrimary(n); // by entry
    FillCellTable(table, {points.data(), points.size()}, kWeldCellSize, threads, [&](int b) {
        for (int e = table.Start[b]; e < table.Start[b + 1]; e++) {
            bool repeat = e > table.Start[b] && IsFinite(table.Points[e]) &&
                          SameBits(table.Points[e], table.Points[e - 1]);
            isPrimary[e] = !repeat;
            int v = table.Items[e];
            primary[v] = repeat ? primary[table.Items[e - 1]] : v;
        }
    });
    // For each primary, the primaries whose nodes it would weld to: found
    // in the cells a one-by-one weld would search, by the same test.
    Blocks blocks = SplitIntoBlocks(n, threads);
    std::vector<std::vector<int>> lists(blocks.blocks);
    UnfilledArray<int> listStart(n), listCount(n);
    std::atomic<long long> pairs{0};
    std::atomic<bool> tooMany{false};
    ForEachBlock(blocks, threads, [&](int block, int begin, int end, int) {
        // Filled here and moved in at the end: the blocks' vectors lie side
        // by side, and growing one in place would pass its cache line to
        // and fro between the threads filling its neighbours.
        std::vector<int> list;
        for (int v = begin; v < end && !tooMany.load(std::memory_order_relaxed); v++) {
            listStart[v] = int(list.size());
            if (primary[v] == v) {
                double lo[3], hi[3];
                WeldSearchBox(points[v], lo, hi);
                ForEachCell(lo, hi, table.CellSize, [&](uint64_t key) {
                    ForEachCellEntry(table, key, [&](int e) {
                        if (isPrimary[e] && WithinWeld(table.Points[e], points[v]))
                            list.push_back(table.Items[e]);
                    });
                });
            }
            listCount[v] = int(list.size()) - listStart[v];
            if (static_cast<long long>(list.size()) > pairLimit)
                tooMany.store(true);
        }
        long long count = static_cast<long long>(list.size());
        if (pairs.fetch_add(count) + count > pairLimit)
            tooMany.store(true);
        lists[block] = std::move(list);
    });
    if (tooMany.load())
        return false;
    // The walk in vertex order would give each vertex the first, in
    // WorldNodeOrder, of the nodes its primary's list has made so far, and a
    // primary that finds none a new node. Only a primary makes a node, at
    // its own turn, so a primary q makes one exactly when no primary of its
    // list below q made one, and the nodes are numbered in the order of
    // their primaries. A primary whose list holds no other primary makes
    // one outright; only the others ("crowded") need to be decided one
    // after the other, in ascending order, which every list entry below
    // them already is by then. Then every vertex v takes, among the nodes of
    // its primary's list made by primaries up to v, the first in the order:
    // the nodes made so far at v's turn.
    UnfilledArray<char> makes(n); // filled below for every vertex
    std::vector<std::vector<int>> crowded(blocks.blocks);
    ForEachBlock(blocks, threads, [&](int block, int begin, int end, int) {
        std::vector<int> own;
        for (int v = begin; v < end; v++) {
            makes[v] = primary[v] == v;
            const int* list = lists[block].data() + listStart[v];
            if (makes[v] && std::any_of(list, list + listCount[v], [&](int q) { return q != v; }))
                own.push_back(v);
        }
        crowded[block] = std::move(own);
    });
    for (const std::vector<int>& part : crowded)
        for (int q : part) {
            const int* list = lists[q / blocks.size].data() + listStart[q];
            makes[q] = std::none_of(
                list, list + listCount[q], [&](int other) { return other < q && makes[other]; });
        }
    std::vector<int> blockNodes(size_t(blocks.blocks) + 1, 0);
    ForEachBlock(blocks, threads, [&](int block, int begin, int end, int) {
        blockNodes[block + 1] = int(std::count(makes.data() + begin, makes.data() + end, 1));
    });
    for (int b = 0; b < blocks.blocks; b++)
        blockNodes[b + 1] += blockNodes[b];
    AllocateWorldNodes(world, blockNodes[blocks.blocks]);
    world.nWorldNodes = blockNodes[blocks.blocks];
    UnfilledArray<int> made(n); // primary that makes a node -> the node
    ForEachBlock(blocks, threads, [&](int block, int begin, int end, int) {
        int node = blockNodes[block];
        for (int v = begin; v < end; v++)
            if (makes[v]) {
                made[v] = node;
                SetWorldNode(world, node++, points[v]);
            }
    });
    ForEachIndex(n, threads, [&](int v) {
        int p = primary[v];
        const int* list = lists[p / blocks.size].data() + listStart[p];
        int best = -1;
        for (int k = 0; k < listCount[p]; k++) {
            int q = list[k];
            if (q <= v && makes[q] && (best < 0 || NodeBefore(world, made[q], best)))
                best = made[q];
        }
        if (best < 0) {
            LIX_ASSERT(p == v && makes[v]);
            best = made[v];
        }
        world.Verts[v].wvert = best;
    });
    return true;
}

void WeldVertices(World& world)
{
    long long limit = kWeldPairsMin + kWeldPairsPerVertex * world.NumVerts;
    if (!WeldByNeighbours(world, limit))
        WeldOneByOne(world);
    SortWorldNodeOrder(world);
}
