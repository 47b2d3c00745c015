#include "edgenodes.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

#include "blocks.h"
#include "lixassert.h"
#include "nodelists.h"
#include "weld.h"

namespace {

// Bounds of the edge grid's cell size, which follows the level's edges.
constexpr double kMinEdgeCellSize = 4.0;
constexpr double kMaxEdgeCellSize = 4096.0;
constexpr double kDefaultEdgeCellSize = 16.0;
// Edges sampled to choose the edge grid's cell size: the median of a few
// thousand edges sizes the cells as well as that of all of them, and the
// median is picked on one thread. The size changes only the speed of the
// searches, never what they find.
constexpr int kEdgeSamples = 8192;
// Cells an edge search looks at per step, to weigh it against the x scan.
constexpr int kCellsPerStep = 8;
// Edges shorter than this many cells go through the grid without weighing
// the x scan: few cells cost less than finding the scan's range.
constexpr double kXScanMinSteps = 3;

// The cell size of the edge grid: about the median edge of the level, so
// that an edge search looks at a few cells of a few nodes each. The edges
// sampled are every stride-th loop entry counted over all faces in order;
// the median does not depend on the order they are gathered in.
double ChooseEdgeCellSize(const World& world)
{
    long long edges = 0;
    for (int f = 0; f < world.NumFaces; f++)
        edges += world.Faces[f].nverts;
    long long stride = std::max<long long>(1, edges / kEdgeSamples);
    FlatLists loops = FlattenLoops(world);
    Blocks blocks = SplitIntoBlocks(world.NumFaces, world.Threads);
    std::vector<std::vector<double>> sampled(blocks.blocks);
    ForEachBlock(blocks, world.Threads, [&](int block, int begin, int end, int) {
        // Gathered apart and moved in: the blocks' vectors lie side by side.
        std::vector<double> lengths;
        for (int f = begin; f < end; f++) {
            std::span<const int> loop = loops[f];
            for (size_t k = 0; k < loop.size(); k++) {
                if ((loops.First[f] + k) % stride != 0)
                    continue;
                int to = loop[k + 1 < loop.size() ? k + 1 : 0];
                double length = Distance(NodePosition(world, loop[k]), NodePosition(world, to));
                if (std::isfinite(length))
                    lengths.push_back(length);
            }
        }
        sampled[block] = std::move(lengths);
    });
    std::vector<double> lengths;
    for (const std::vector<double>& part : sampled)
        lengths.insert(lengths.end(), part.begin(), part.end());
    if (lengths.empty())
        return kDefaultEdgeCellSize;
    auto mid = lengths.begin() + lengths.size() / 2;
    std::nth_element(lengths.begin(), mid, lengths.end());
    return std::clamp(*mid, kMinEdgeCellSize, kMaxEdgeCellSize);
}

// Applies the edge tests to node q and records it when it passes.
void TestEdgeNode(const World& world, int q, const Vec3& Q, int a, int b, int plane, const Vec3& A,
                  const Vec3& B, const Vec3& d, double length2, std::vector<EdgeNode>& found)
{
    if (q == a || q == b)
        return;
    double t = Dot(d, Q - A) / length2;
    if (!(t >= 0.0 && t <= 1.0))
        return;
    Vec3 X = A + d * t;
    if (!(Distance(X, Q) < kOnEdgeTolerance))
        return;
    if (Distance(X, A) <= kEndClearance || Distance(X, B) <= kEndClearance)
        return;
    if (plane >= 0 && !ListHas(world.WorldNodes[q].Planes, plane))
        return;
    found.push_back({q, static_cast<float>(t)});
}

// Positions in WorldNodeOrder of the x scan for an edge: from the first node
// whose x is not below xmin - 1 to the last one not above xmax + 1.
void EdgeScanRange(const EdgeGrid& grid, float xmin, float xmax, int& first, int& last)
{
    const float* x = grid.OrderedX.data();
    int n = int(grid.OrderedX.size());
    float low = xmin - kWeldDistance, high = xmax + kWeldDistance;
    first = int(std::partition_point(x, x + n, [&](float v) { return v < low; }) - x);
    last = int(std::partition_point(x + first, x + n, [&](float v) { return v <= high; }) - x);
}

// The nodes of the cells along the edge, in WorldNodeOrder.
void GridEdgeSearch(const World& world, const EdgeGrid& grid, int a, int b, int plane,
                    const Vec3& A, const Vec3& B, const Vec3& d, double length2, long long steps,
                    EdgeScratch& scratch)
{
    std::vector<uint64_t>& cells = scratch.cells;
    std::vector<EdgeNode>& found = scratch.found;
    cells.clear();
    double magnitude = 0;
    for (int i = 0; i < 3; i++)
        magnitude = std::max({magnitude, std::fabs(double(A[i])), std::fabs(double(B[i]))});
    double margin = kOnEdgeTolerance + Slack(magnitude);
    for (long long s = 0; s < steps; s++) {
        double t0 = double(s) / double(steps), t1 = double(s + 1) / double(steps);
        double lo[3], hi[3];
        for (int i = 0; i < 3; i++) {
            double p0 = A[i] + t0 * d[i], p1 = A[i] + t1 * d[i];
            lo[i] = std::min(p0, p1) - margin;
            hi[i] = std::max(p0, p1) + margin;
        }
        ForEachCell(lo, hi, grid.Cells.CellSize, [&](uint64_t key) { cells.push_back(key); });
    }
    std::sort(cells.begin(), cells.end());
    cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
    for (uint64_t key : cells)
        ForEachCellEntry(grid.Cells, key, [&](int e) {
            TestEdgeNode(world, grid.Cells.Items[e], grid.Cells.Points[e], a, b, plane, A, B, d,
                         length2, found);
        });
    std::sort(found.begin(), found.end(), [&](const EdgeNode& p, const EdgeNode& q) {
        return grid.Rank[p.node] < grid.Rank[q.node];
    });
}

} // namespace

void BuildEdgeGrid(const World& world, EdgeGrid& grid)
{
    const int n = world.nWorldNodes;
    double size = ChooseEdgeCellSize(world);
    grid.Rank = UnfilledArray<int>(size_t(n)); // all three filled for every node below
    grid.OrderedX = UnfilledArray<float>(size_t(n));
    UnfilledArray<Vec3> points{size_t(n)};
    ForEachIndex(n, world.Threads, [&](int i) {
        int node = world.WorldNodeOrder[i];
        grid.Rank[node] = i;
        grid.OrderedX[i] = OrderX(world, node);
        points[i] = NodePosition(world, i);
    });
    BuildCellTable(grid.Cells, {points.data(), points.size()}, size, world.Threads);
}

int FindNodesOnEdge(const World& world, const EdgeGrid& grid, int a, int b, int plane,
                    EdgeScratch& scratch)
{
    std::vector<EdgeNode>& found = scratch.found;
    found.clear();
    LIX_ASSERT(int(grid.Rank.size()) == world.nWorldNodes);
    Vec3 A = NodePosition(world, a), B = NodePosition(world, b);
    Vec3 d = B - A;
    double length2 = Dot(d, d);
    if (!(length2 >= kMinEdgeLengthSquared))
        return 0;
    // Either search gives the same nodes in the same order; take the cheaper.
    double steps = std::ceil(std::sqrt(length2) / grid.Cells.CellSize);
    int first = 0, last = 0;
    bool scan = false;
    if (steps >= kXScanMinSteps) {
        EdgeScanRange(grid, std::min(A.x(), B.x()), std::max(A.x(), B.x()), first, last);
        scan = double(last - first) <= steps * kCellsPerStep;
    }
    if (scan) {
        for (int i = first; i < last; i++) {
            int q = world.WorldNodeOrder[i];
            TestEdgeNode(world, q, NodePosition(world, q), a, b, plane, A, B, d, length2, found);
        }
    } else {
        GridEdgeSearch(world, grid, a, b, plane, A, B, d, length2,
                       std::max<long long>(1, static_cast<long long>(steps)), scratch);
    }
    return int(found.size());
}

int InsertFaceEdgeNodes(const World& world, const EdgeGrid& grid, Face& face, EdgeScratch& scratch)
{
    std::vector<int>& in = scratch.in;
    std::vector<int>& out = scratch.out;
    in.assign(face.WVerts.begin(), face.WVerts.end());
    out.clear();
    int m = int(in.size());
    int added = 0;
    if (m > 0) {
        out.push_back(in[0]);
        int cur = 0;
        for (;;) {
            // Skip successors that repeat the current node; a repeat of the
            // first entry at the end of the loop removes that entry.
            int next = cur + 1;
            bool wrapped = false, stop = false;
            for (;;) {
                wrapped = next >= m;
                if ((wrapped ? in[0] : in[next]) != in[cur])
                    break;
                if (wrapped) {
                    out.erase(out.begin());
                    stop = true;
                    break;
                }
                next++;
            }
            if (stop)
                break;
            int successor = wrapped ? in[0] : in[next];
            int count = FindNodesOnEdge(world, grid, in[cur], successor, face.plane, scratch);
            added += count;
            // Largest t first, each put right after the current entry: the
            // loop gets them in ascending t, later records first on ties.
            const std::vector<EdgeNode>& found = scratch.found;
            std::vector<int>& pick = scratch.pick;
            pick.resize(count);
            std::iota(pick.begin(), pick.end(), 0);
            std::sort(pick.begin(), pick.end(), [&](int p, int q) {
                if (found[p].t != found[q].t)
                    return found[p].t < found[q].t;
                return p > q;
            });
            for (int p : pick)
                out.push_back(found[p].node);
            if (wrapped)
                break;
            out.push_back(in[next]);
            cur = next;
        }
    }
    face.WVerts.assign(out.begin(), out.end());
    face.nverts = int(out.size());
    return added;
}

int InsertEdgeNodes(World& world, const EdgeGrid& grid)
{
    // Each face changes only its own loop and reads the nodes, which stay
    // as they are: the faces are independent.
    std::vector<PerThread<EdgeScratch>> scratch(world.Threads.Count());
    std::vector<int> added(world.NumFaces, 0);
    ParallelFor(world.NumFaces, world.Threads, [&](int i, int thread) {
        added[i] = InsertFaceEdgeNodes(world, grid, world.Faces[i], scratch[thread].value);
    });
    int total = 0;
    for (int a : added)
        total += a;
    return total;
}
