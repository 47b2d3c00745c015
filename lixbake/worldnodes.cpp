#include "worldnodes.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <numeric>
#include <span>
#include <utility>

#include "lightmap.h"
#include "lixassert.h"
#include "phasetimer.h"
#include "workpool.h"

namespace {

// Cells of the weld grid: nodes are more than WELD_DISTANCE apart, so a cell
// holds a bounded number of them whatever the level.
constexpr double WELD_CELL_SIZE = 4.0;
// Bounds of the edge grid's cell size, which follows the level's edges.
constexpr double MIN_EDGE_CELL_SIZE = 4.0;
constexpr double MAX_EDGE_CELL_SIZE = 4096.0;
constexpr double DEFAULT_EDGE_CELL_SIZE = 16.0;
// Edges sampled to choose the edge grid's cell size.
constexpr int EDGE_SAMPLES = 65536;
// Cell coordinates are clamped to this magnitude so that they pack into 21
// bits each; clamping keeps the grids conservative, only slower far out.
constexpr int64_t CELL_LIMIT = (int64_t(1) << 20) - 1;
// Room added to every grid query so that rounding never hides a node.
constexpr double QUERY_SLACK = 0.002;
constexpr double QUERY_RELATIVE_SLACK = 1e-6;
// Cells an edge search looks at per step, to weigh it against the x scan.
constexpr int CELLS_PER_STEP = 8;
// Edges shorter than this many cells go through the grid without weighing
// the x scan: few cells cost less than finding the scan's range.
constexpr double X_SCAN_MIN_STEPS = 3;
// Neighbour list entries allowed per vertex before welding falls back to
// one vertex after the other (only levels with many distinct points closer
// than the weld distance come near it).
constexpr long long WELD_PAIRS_PER_VERTEX = 8;
constexpr long long WELD_PAIRS_MIN = 4096;
// Sharing out array work: pieces per thread, and the least items a piece
// is worth starting for.
constexpr int BLOCKS_PER_THREAD = 8;
constexpr int MIN_BLOCK = 1024;
// Fewest keys per part worth a part of its own in a parallel sort.
constexpr size_t MIN_SORT_PART = 4096;
// Groups up to this size are sorted by insertion.
constexpr int SMALL_GROUP = 16;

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

int64_t CellCoord(double v, double size)
{
    if (std::isnan(v))
        return 0;
    double c = std::floor(v / size);
    if (c < double(-CELL_LIMIT))
        return -CELL_LIMIT;
    if (c > double(CELL_LIMIT))
        return CELL_LIMIT;
    return static_cast<int64_t>(c);
}

uint64_t CellKey(int64_t cx, int64_t cy, int64_t cz)
{
    auto pack = [](int64_t c) { return static_cast<uint64_t>(c + CELL_LIMIT + 1); };
    return (pack(cx) << 42) | (pack(cy) << 21) | pack(cz);
}

double Slack(double magnitude)
{
    return QUERY_SLACK + QUERY_RELATIVE_SLACK * std::fabs(magnitude);
}

// Calls visit with the key of every cell of the box lo..hi.
template <typename Visit>
void ForEachCell(const double lo[3], const double hi[3], double size, Visit visit)
{
    int64_t a[3], b[3];
    for (int i = 0; i < 3; i++) {
        a[i] = CellCoord(lo[i], size);
        b[i] = CellCoord(hi[i], size);
    }
    for (int64_t x = a[0]; x <= b[0]; x++)
        for (int64_t y = a[1]; y <= b[1]; y++)
            for (int64_t z = a[2]; z <= b[2]; z++)
                visit(CellKey(x, y, z));
}

// Consecutive ranges ("blocks") of the indices 0 .. count - 1: a few per
// thread, each worth the start of a thread; a single one on one thread.
struct Blocks {
    int count = 0; // of indices
    int size = 1;  // indices per block, the last block may have fewer
    int blocks = 0;
};

Blocks SplitIntoBlocks(int count, int threads)
{
    Blocks b;
    b.count = count;
    int wanted = threads <= 1 ? 1 : std::min(threads * BLOCKS_PER_THREAD, count / MIN_BLOCK);
    wanted = std::max(wanted, 1);
    b.size = std::max(1, (count + wanted - 1) / wanted);
    b.blocks = (count + b.size - 1) / b.size;
    return b;
}

// Calls work(block, begin, end, thread) for every block of b on threads
// threads.
template <typename Work>
void ForEachBlock(const Blocks& b, int threads, Work work)
{
    ParallelFor(b.blocks, threads, [&](int block, int thread) {
        int begin = block * b.size;
        work(block, begin, std::min(b.count, begin + b.size), thread);
    });
}

// Calls work(i) for i = 0 .. count - 1 on threads threads, in blocks.
template <typename Work>
void ForEachIndex(int count, int threads, Work work)
{
    ForEachBlock(SplitIntoBlocks(count, threads), threads, [&](int, int begin, int end, int) {
        for (int i = begin; i < end; i++)
            work(i);
    });
}

// Adds one to counter and returns its old value; atomically when other
// threads may be counting too.
int CountUp(int& counter, int threads)
{
    if (threads <= 1)
        return counter++;
    return std::atomic_ref<int>(counter).fetch_add(1, std::memory_order_relaxed);
}

// Puts the indices 0 .. n - 1 of groupOf into groups: the indices i with
// groupOf[i] == g go to items[start[g]] .. items[start[g + 1] - 1], in no
// particular order (ascending on one thread). The caller has counted them
// (in a pass of its own work): start[g + 1] holds the size of group g, and
// start[0] is 0.
void GroupCountedIndices(std::span<const int> groupOf, int groups, int threads,
                         std::vector<int>& start, std::vector<int>& items)
{
    const int n = int(groupOf.size());
    for (int g = 0; g < groups; g++)
        start[g + 1] += start[g];
    std::vector<int> fill(start.begin(), start.end() - 1);
    items.resize(n);
    ForEachIndex(n, threads, [&](int i) { items[CountUp(fill[groupOf[i]], threads)] = i; });
}


// Sorts values[begin .. end - 1] by less.
template <typename Less>
void SortGroup(std::vector<int>& values, int begin, int end, Less less)
{
    if (end - begin > SMALL_GROUP) {
        std::sort(values.begin() + begin, values.begin() + end, less);
        return;
    }
    for (int i = begin + 1; i < end; i++) {
        int value = values[i], j = i;
        for (; j > begin && less(value, values[j - 1]); j--)
            values[j] = values[j - 1];
        values[j] = value;
    }
}

// Fills keys[i] = keyOf(i) for i = 0 .. n - 1 and sorts them in ascending
// order: in parts on the threads, filled and sorted each by one thread,
// then merged pairwise.
template <typename KeyOf>
void SortKeys(std::vector<uint64_t>& keys, size_t n, int threads, KeyOf keyOf)
{
    keys.resize(n);
    int parts = threads <= 1 ? 1 : int(std::min<size_t>(size_t(threads), n / MIN_SORT_PART));
    parts = std::max(parts, 1);
    std::vector<size_t> bound(size_t(parts) + 1);
    for (int p = 0; p <= parts; p++)
        bound[p] = n * size_t(p) / size_t(parts);
    ParallelFor(parts, threads, [&](int p, int) {
        for (size_t i = bound[p]; i < bound[p + 1]; i++)
            keys[i] = keyOf(i);
        std::sort(keys.begin() + bound[p], keys.begin() + bound[p + 1]);
    });
    if (parts == 1)
        return;
    std::vector<uint64_t> merged(n);
    for (int width = 1; width < parts; width *= 2) {
        int pairs = (parts + 2 * width - 1) / (2 * width);
        ParallelFor(pairs, threads, [&](int q, int) {
            size_t a = bound[2 * q * width];
            size_t m = bound[std::min(parts, 2 * q * width + width)];
            size_t b = bound[std::min(parts, 2 * q * width + 2 * width)];
            std::merge(keys.begin() + a, keys.begin() + m, keys.begin() + m, keys.begin() + b,
                       merged.begin() + a);
        });
        keys.swap(merged);
    }
}

// The bits of a float, for telling equal-looking points apart (0 and -0).
uint32_t FloatBits(float v)
{
    return std::bit_cast<uint32_t>(v);
}

bool SameBits(const Vec3& a, const Vec3& b)
{
    return std::memcmp(a.e, b.e, sizeof a.e) == 0;
}

bool IsFinite(const Vec3& p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y()) && std::isfinite(p.z());
}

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
        double reach = WELD_DISTANCE + Slack(p[i]);
        lo[i] = p[i] - reach;
        hi[i] = p[i] + reach;
    }
}

// True when a vertex at p welds to a node at node.
bool WithinWeld(const Vec3& node, const Vec3& p)
{
    return Distance(node, p) <= WELD_DISTANCE;
}

// Makes the next node, at p.
int AddWorldNode(World& world, const Vec3& p)
{
    const int MaxWorldNodes = world.MaxWorldNodes, nWorldNodes = world.nWorldNodes;
    LIX_ASSERT(MaxWorldNodes>nWorldNodes);
    int n = world.nWorldNodes++;
    WorldNode& node = world.WorldNodes[n];
    node = WorldNode();
    node.x = p.x();
    node.y = p.y();
    node.z = p.z();
    return n;
}

// Room for a node per vertex, and no node yet.
void AllocateWorldNodes(World& world)
{
    world.MaxWorldNodes = world.NumVerts;
    world.nWorldNodes = 0;
    world.WorldNodes.assign(world.MaxWorldNodes, WorldNode());
    world.WorldNodeOrder.assign(world.MaxWorldNodes, 0);
}

// A face that lighting cut into pieces is written as those pieces and keeps
// no light samples and no dimmer maps of its own: entered on its nodes it
// would stand beside its pieces as a face without the dimmers that light
// them, and no dimmer would count as present at any node it shares with
// them, leaving the pieces' dimmer colours black there.
bool TakesVertexColors(const Face& face)
{
    return face.SubFaces.empty();
}

bool ListHas(const IntList& list, int value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

void PushUnique(IntList& list, int value)
{
    if (!ListHas(list, value))
        ListPush(list, value);
}

// Lists laid end to end: list i's values are Values[First[i]] ..
// Values[First[i + 1] - 1], in list order.
struct FlatLists {
    std::vector<int> First;
    UnfilledArray<int> Values; // every list copied in

    std::span<const int> operator[](int i) const
    {
        return {Values.data() + First[i], size_t(First[i + 1] - First[i])};
    }
};

// listOf(0) .. listOf(count - 1) laid end to end, on threads threads.
template <typename ListOf>
FlatLists FlattenLists(int count, int threads, ListOf listOf)
{
    FlatLists flat;
    flat.First.assign(size_t(count) + 1, 0);
    ForEachIndex(count, threads, [&](int i) { flat.First[i + 1] = ListCount(listOf(i)); });
    for (int i = 0; i < count; i++)
        flat.First[i + 1] += flat.First[i];
    flat.Values = UnfilledArray<int>(size_t(flat.First[count]));
    ForEachIndex(count, threads, [&](int i) {
        std::copy(listOf(i).begin(), listOf(i).end(), flat.Values.data() + flat.First[i]);
    });
    return flat;
}

// Every face's WVerts loop, face by face.
FlatLists FlattenLoops(const World& world)
{
    return FlattenLists(world.NumFaces, world.Threads,
                        [&](int f) -> const IntList& { return world.Faces[f].WVerts; });
}

// The cell size of the edge grid: about the median edge of the level, so
// that an edge search looks at a few cells of a few nodes each. The edges
// sampled are every stride-th loop entry counted over all faces in order;
// the median does not depend on the order they are gathered in.
double ChooseEdgeCellSize(const World& world)
{
    long long edges = 0;
    for (int f = 0; f < world.NumFaces; f++)
        edges += world.Faces[f].nverts;
    long long stride = std::max<long long>(1, edges / EDGE_SAMPLES);
    FlatLists loops = FlattenLoops(world);
    Blocks blocks = SplitIntoBlocks(world.NumFaces, world.Threads);
    std::vector<std::vector<double>> sampled(blocks.blocks);
    ForEachBlock(blocks, world.Threads, [&](int block, int begin, int end, int) {
        for (int f = begin; f < end; f++) {
            std::span<const int> loop = loops[f];
            for (size_t k = 0; k < loop.size(); k++) {
                if ((loops.First[f] + k) % stride != 0)
                    continue;
                int to = loop[k + 1 < loop.size() ? k + 1 : 0];
                double length = Distance(NodePosition(world, loop[k]), NodePosition(world, to));
                if (std::isfinite(length))
                    sampled[block].push_back(length);
            }
        }
    });
    std::vector<double> lengths;
    for (const std::vector<double>& part : sampled)
        lengths.insert(lengths.end(), part.begin(), part.end());
    if (lengths.empty())
        return DEFAULT_EDGE_CELL_SIZE;
    auto mid = lengths.begin() + lengths.size() / 2;
    std::nth_element(lengths.begin(), mid, lengths.end());
    return std::clamp(*mid, MIN_EDGE_CELL_SIZE, MAX_EDGE_CELL_SIZE);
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
    if (!(Distance(X, Q) < ON_EDGE_TOLERANCE))
        return;
    if (Distance(X, A) <= END_CLEARANCE || Distance(X, B) <= END_CLEARANCE)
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
    float low = xmin - WELD_DISTANCE, high = xmax + WELD_DISTANCE;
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
    double margin = ON_EDGE_TOLERANCE + Slack(magnitude);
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

// Accumulated colour of light samples: all of them, and those near a node.
struct ColorSums {
    double all[3] = {0, 0, 0};
    double near[3] = {0, 0, 0};
    long long allCount = 0;
    long long nearCount = 0;

    // Adds the samples, those nearer than radius to p also as near ones,
    // given squaredLimit = SquaredLimit(radius): the same sums as adding
    // them in turn, each near when Distance(sample.Position, p) < radius,
    // without a square root in the loop. Kept out of line so that the sums stay
    // in registers, which more than halves the time of the loop.
    [[gnu::noinline]] void AddNearerThan(std::span<const SmallLixel> samples, const Vec3& p,
                                         double squaredLimit)
    {
        const double limit = squaredLimit;
        double a0 = all[0], a1 = all[1], a2 = all[2];
        double n0 = near[0], n1 = near[1], n2 = near[2];
        long long aCount = allCount, nCount = nearCount;
        for (const SmallLixel& sample : samples) {
            double c0 = sample.Color[0], c1 = sample.Color[1], c2 = sample.Color[2];
            a0 += c0;
            a1 += c1;
            a2 += c2;
            aCount++;
            if (SquaredDistance(sample.Position, p) < limit) {
                n0 += c0;
                n1 += c1;
                n2 += c2;
                nCount++;
            }
        }
        all[0] = a0, all[1] = a1, all[2] = a2;
        near[0] = n0, near[1] = n1, near[2] = n2;
        allCount = aCount, nearCount = nCount;
    }

    // The near average, else the overall average, else black.
    Vec3 Average() const
    {
        if (nearCount > 0)
            return Vec3(near[0] / nearCount, near[1] / nearCount, near[2] / nearCount);
        if (allCount > 0)
            return Vec3(all[0] / allCount, all[1] / allCount, all[2] / allCount);
        return Vec3();
    }
};

// Adding floats in double rounds nothing while every partial sum is exact:
// when every value is a multiple of 2^grain and the magnitudes add up to
// less than 2^(52 + grain) (a factor of two spare for the rounding of that
// bound itself), every partial sum in any order is a multiple of 2^grain
// below 2^53 times it, so the sums come out the same in any order. Light
// colours are coarse enough for that almost always.
constexpr int NO_GRAIN = 1 << 20; // the grain of nothing but zeros
constexpr int EXACT_SUM_BITS = 52;

// The exponent of the lowest set bit of v; NO_GRAIN for 0, and for a value
// that is not finite (no sum with it is exact).
int GrainOf(float v)
{
    if (v == 0)
        return NO_GRAIN;
    if (!std::isfinite(v))
        return -NO_GRAIN;
    uint32_t bits = FloatBits(v);
    int exponent = int(bits >> 23 & 0xff);
    uint32_t mantissa = bits & 0x7fffff;
    if (exponent > 0)
        mantissa |= 0x800000;
    return std::max(exponent, 1) - 150 + std::countr_zero(mantissa);
}

// What decides whether sums of some colours are exact: per component the
// least grain and the sum of magnitudes.
struct SumBound {
    int grain[3] = {NO_GRAIN, NO_GRAIN, NO_GRAIN};
    double magnitude[3] = {0, 0, 0};

    void Add(const Vec3& color)
    {
        for (int c = 0; c < 3; c++) {
            grain[c] = std::min(grain[c], GrainOf(color[c]));
            magnitude[c] += std::fabs(double(color[c]));
        }
    }
    void Add(const SumBound& other)
    {
        for (int c = 0; c < 3; c++) {
            grain[c] = std::min(grain[c], other.grain[c]);
            magnitude[c] += other.magnitude[c];
        }
    }
    bool Exact() const
    {
        for (int c = 0; c < 3; c++)
            if (grain[c] != NO_GRAIN &&
                !(grain[c] > -NO_GRAIN &&
                  magnitude[c] < std::ldexp(1.0, EXACT_SUM_BITS + grain[c])))
                return false;
        return true;
    }
};

// A run of up to SAMPLES_PER_RUN consecutive static samples of a face: the
// box around their positions and the sum of their colours. Lixels come row
// by row, so a run's samples lie close together.
constexpr int SAMPLES_PER_RUN = 16;

struct SampleRun {
    float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    bool usable = false; // false when a position is not finite
    double sum[3] = {0, 0, 0};
    int count = 0;
};

// Which samples of a run lie nearer than radius to p (limit being
// SquaredLimit(radius)), as the one-by-one test would tell: all, none, or
// some (look at each). The box must clear the radius by far more than the
// rounding of the squared distances, a few parts in 10^7.
enum class Nearness { All, None, Some };
constexpr double NEARNESS_MARGIN = 1e-5;

Nearness RunNearness(const SampleRun& run, const Vec3& p, double radius)
{
    if (!run.usable || !IsFinite(p) || !(radius > 0) || std::isinf(radius))
        return Nearness::Some;
    double nearest2 = 0, farthest2 = 0;
    for (int c = 0; c < 3; c++) {
        double lo = double(run.lo[c]) - p[c], hi = double(run.hi[c]) - p[c];
        double farthest = std::max(std::fabs(lo), std::fabs(hi));
        double nearest = lo > 0 ? lo : (hi < 0 ? -hi : 0.0);
        farthest2 += farthest * farthest;
        nearest2 += nearest * nearest;
    }
    double r2 = radius * radius;
    if (farthest2 < r2 * (1 - NEARNESS_MARGIN))
        return Nearness::All;
    if (nearest2 > r2 * (1 + NEARNESS_MARGIN))
        return Nearness::None;
    return Nearness::Some;
}

// The static samples of a face that make its colours.
std::span<const SmallLixel> StaticSamples(const World& world, const Face& face)
{
    const LightMap& map = FaceLightMap(world, face);
    size_t count = std::min<size_t>(std::max(map.NumSmallLixels, 0), map.SmallLixels.size());
    return {map.SmallLixels.data(), count};
}

// The node lists and loops the colour step walks for every node and plane,
// as arrays in list order, each face's plane, and for the static colours
// each face's sample runs (face f's from runFirst[f]), colour sum, count
// and bound.
struct ColorLinks {
    FlatLists nodeFaces;
    FlatLists loops;
    std::vector<int> facePlane;
    std::vector<size_t> runFirst;
    // Written face by face on every thread.
    UnfilledArray<SampleRun> runs;
    UnfilledArray<SampleRun> faceTotals; // one run over all of the face's samples
    UnfilledArray<SumBound> faceBounds;
};

// The run over samples (at most SAMPLES_PER_RUN of them), and their bound.
void SumRun(std::span<const SmallLixel> samples, SampleRun& run, SumBound& bound)
{
    run = SampleRun();
    run.usable = true;
    for (size_t i = 0; i < samples.size(); i++) {
        const SmallLixel& sample = samples[i];
        for (int c = 0; c < 3; c++) {
            float v = sample.Position[c];
            run.usable = run.usable && std::isfinite(v);
            run.lo[c] = i == 0 ? v : std::min(run.lo[c], v);
            run.hi[c] = i == 0 ? v : std::max(run.hi[c], v);
            run.sum[c] += sample.Color[c];
        }
        bound.Add(sample.Color);
    }
    run.count = int(samples.size());
}

// Adds run to total: boxes joined, sums added. The total's sum is the sum of
// the samples only when their bound is exact, the one case it is used in.
void JoinRun(SampleRun& total, const SampleRun& run)
{
    bool first = total.count == 0;
    total.usable = (first || total.usable) && run.usable;
    for (int c = 0; c < 3; c++) {
        total.lo[c] = first ? run.lo[c] : std::min(total.lo[c], run.lo[c]);
        total.hi[c] = first ? run.hi[c] : std::max(total.hi[c], run.hi[c]);
        total.sum[c] += run.sum[c];
    }
    total.count += run.count;
}

void SumFaceSamples(const World& world, int f, ColorLinks& links)
{
    std::span<const SmallLixel> samples = StaticSamples(world, world.Faces[f]);
    SampleRun& total = links.faceTotals[f];
    total = SampleRun();
    links.faceBounds[f] = SumBound();
    size_t r = links.runFirst[f];
    for (size_t first = 0; first < samples.size(); first += SAMPLES_PER_RUN, r++) {
        size_t count = std::min<size_t>(SAMPLES_PER_RUN, samples.size() - first);
        SumRun(samples.subspan(first, count), links.runs[r], links.faceBounds[f]);
        JoinRun(total, links.runs[r]);
    }
}

ColorLinks LinkColors(const World& world)
{
    ColorLinks links;
    links.nodeFaces = FlattenLists(world.nWorldNodes, world.Threads, [&](int n) -> const IntList& {
        return world.WorldNodes[n].Faces;
    });
    links.loops = FlattenLoops(world);
    const int faces = world.NumFaces;
    links.facePlane.resize(faces);
    links.runFirst.assign(size_t(faces) + 1, 0);
    ForEachIndex(faces, world.Threads, [&](int f) {
        links.facePlane[f] = world.Faces[f].plane;
        size_t count = StaticSamples(world, world.Faces[f]).size();
        links.runFirst[f + 1] = (count + SAMPLES_PER_RUN - 1) / SAMPLES_PER_RUN;
    });
    for (int f = 0; f < faces; f++)
        links.runFirst[f + 1] += links.runFirst[f];
    links.runs = UnfilledArray<SampleRun>(links.runFirst[faces]);
    links.faceTotals = UnfilledArray<SampleRun>(size_t(faces));
    links.faceBounds = UnfilledArray<SumBound>(size_t(faces));
    ForEachIndex(faces, world.Threads, [&](int f) { SumFaceSamples(world, f, links); });
    return links;
}

// Working data of the colour step, reused from node to node.
struct ColorScratch {
    std::vector<int> inSet;     // face -> stamp of the set holding it
    std::vector<int> traversed; // face -> stamp of the set its nodes were visited for
    int stamp = 0;
    std::vector<int> set;     // the face set, in order of discovery
    std::vector<int> entries; // the node's face entries on the plane
    double nearLimit = SquaredLimit(NEAR_COLOR_DISTANCE);
    struct DimmerSums {
        int dimmer;
        int listed;
        ColorSums sums;
    };
    std::vector<DimmerSums> dimmers;
};

void AddToFaceSet(ColorScratch& s, int face)
{
    if (s.inSet[face] == s.stamp || int(s.set.size()) >= MAX_COLOR_FACES)
        return;
    s.inSet[face] = s.stamp;
    s.set.push_back(face);
}

// The faces around node on plane: its own faces on the plane and the faces
// on the plane of every node of theirs.
void GatherFaceSet(const ColorLinks& links, int node, int plane, ColorScratch& s)
{
    s.set.clear();
    s.entries.clear();
    for (int f : links.nodeFaces[node]) {
        if (links.facePlane[f] != plane)
            continue;
        s.entries.push_back(f);
        AddToFaceSet(s, f);
        if (s.traversed[f] == s.stamp || int(s.set.size()) >= MAX_COLOR_FACES)
            continue;
        s.traversed[f] = s.stamp;
        for (int m : links.loops[f])
            for (int g : links.nodeFaces[m])
                if (links.facePlane[g] == plane)
                    AddToFaceSet(s, g);
    }
}

// Writes bytes at every position of the face's loop that holds node, in
// colours laid out from offset (three bytes per position).
void WriteNodeColor(std::span<const int> loop, int node, std::vector<unsigned char>& colors,
                    size_t offset, const unsigned char bytes[3])
{
    for (size_t k = 0; k < loop.size(); k++) {
        if (loop[k] == node) {
            size_t at = offset + k * 3;
            if (at + 3 <= colors.size())
                std::copy(bytes, bytes + 3, colors.begin() + at);
        }
    }
}

// The static sums from the faces' sample runs, when the set's sums are
// exact in any order: whole faces and runs on one side of the radius add
// their sums, only runs across it are looked at sample by sample.
void SumRunsNearerThan(const World& world, const ColorLinks& links, const std::vector<int>& set,
                       const Vec3& p, double radius, double limit, ColorSums& sums)
{
    auto addNear = [&](const SampleRun& run) {
        for (int c = 0; c < 3; c++)
            sums.near[c] += run.sum[c];
        sums.nearCount += run.count;
    };
    for (int f : set) {
        const SampleRun& total = links.faceTotals[f];
        for (int c = 0; c < 3; c++)
            sums.all[c] += total.sum[c];
        sums.allCount += total.count;
        Nearness whole = RunNearness(total, p, radius);
        if (whole != Nearness::Some) {
            if (whole == Nearness::All)
                addNear(total);
            continue;
        }
        std::span<const SmallLixel> samples = StaticSamples(world, world.Faces[f]);
        for (size_t r = links.runFirst[f], first = 0; r < links.runFirst[f + 1];
             r++, first += SAMPLES_PER_RUN) {
            const SampleRun& run = links.runs[r];
            Nearness part = RunNearness(run, p, radius);
            if (part == Nearness::All) {
                addNear(run);
            } else if (part == Nearness::Some) {
                for (const SmallLixel& sample : samples.subspan(first, size_t(run.count)))
                    if (SquaredDistance(sample.Position, p) < limit) {
                        for (int c = 0; c < 3; c++)
                            sums.near[c] += sample.Color[c];
                        sums.nearCount++;
                    }
            }
        }
    }
}

void StaticNodeColor(World& world, const ColorLinks& links, int node, ColorScratch& s)
{
    Vec3 position = NodePosition(world, node);
    ColorSums sums;
    SumBound bound;
    for (int f : s.set)
        bound.Add(links.faceBounds[f]);
    if (bound.Exact()) {
        SumRunsNearerThan(world, links, s.set, position, NEAR_COLOR_DISTANCE, s.nearLimit, sums);
    } else {
        for (int f : s.set)
            sums.AddNearerThan(StaticSamples(world, world.Faces[f]), position, s.nearLimit);
    }
    unsigned char bytes[3];
    ColorToBytes(sums.Average(), world.LightMultiplier, bytes);
    for (int f : s.entries) {
        Face& face = world.Faces[f];
        WriteNodeColor(links.loops[f], node, face.VertexColors, 0, bytes);
    }
}

ColorScratch::DimmerSums* FindDimmerSums(ColorScratch& s, int dimmer)
{
    for (auto& d : s.dimmers)
        if (d.dimmer == dimmer)
            return &d;
    return nullptr;
}

// Each dimmer listed by every face entry of the node on the plane gets its
// own average of the face entries' dimmer samples near the node.
void DimmerNodeColors(World& world, const ColorLinks& links, int node, ColorScratch& s)
{
    s.dimmers.clear();
    for (int f : s.entries)
        for (int d : world.Faces[f].Dimmers) {
            ColorScratch::DimmerSums* sums = FindDimmerSums(s, d);
            if (!sums) {
                s.dimmers.push_back({d, 0, ColorSums()});
                sums = &s.dimmers.back();
            }
            sums->listed++;
        }
    int entries = int(s.entries.size());
    auto present = [&](int d) {
        ColorScratch::DimmerSums* sums = FindDimmerSums(s, d);
        return sums && sums->listed == entries ? sums : nullptr;
    };
    Vec3 position = NodePosition(world, node);
    for (int f : s.entries) {
        const Face& face = world.Faces[f];
        double reach = 0;
        for (int m : links.loops[f])
            reach = std::max(reach, Distance(position, NodePosition(world, m)));
        reach *= 0.5;
        const double limit = SquaredLimit(reach);
        const std::vector<SmallLixelArray>& samples = FaceDimmerSmallLixels(world, face);
        size_t j = 0;
        for (int d : face.Dimmers) {
            ColorScratch::DimmerSums* sums = present(d);
            if (sums && j < samples.size())
                sums->sums.AddNearerThan(samples[j], position, limit);
            j++;
        }
    }
    for (int f : s.entries) {
        Face& face = world.Faces[f];
        size_t j = 0;
        for (int d : face.Dimmers) {
            if (ColorScratch::DimmerSums* sums = present(d)) {
                unsigned char bytes[3];
                ColorToBytes(sums->sums.Average(), world.LightMultiplier, bytes);
                WriteNodeColor(links.loops[f], node, face.DimmerColors, j * face.nverts * 3, bytes);
            }
            j++;
        }
    }
}

} // namespace

size_t CellKeyHash::operator()(uint64_t key) const
{
    key ^= key >> 33;
    key *= 0xff51afd7ed558ccdULL;
    key ^= key >> 33;
    key *= 0xc4ceb9fe1a85ec53ULL;
    key ^= key >> 33;
    return static_cast<size_t>(key);
}

uint64_t CellKeyOf(const Vec3& p, double size)
{
    return CellKey(CellCoord(p.x(), size), CellCoord(p.y(), size), CellCoord(p.z(), size));
}

namespace {

// BuildCellTable, calling afterBucket(b) once bucket b is sorted, on the
// thread that sorted it.
template <typename AfterBucket>
void FillCellTable(CellTable& table, std::span<const Vec3> points, double cellSize, int threads,
                   AfterBucket afterBucket)
{
    const int n = int(points.size());
    const int buckets = int(std::bit_ceil(unsigned(std::max(n, 1))));
    table.CellSize = cellSize;
    table.Mask = uint64_t(buckets) - 1;
    UnfilledArray<uint64_t> keys(n); // both filled for every point below
    UnfilledArray<int> bucketOf(n);
    table.Start.assign(size_t(buckets) + 1, 0);
    ForEachIndex(n, threads, [&](int i) {
        keys[i] = CellKeyOf(points[i], cellSize);
        bucketOf[i] = int(CellKeyHash()(keys[i]) & table.Mask);
        CountUp(table.Start[size_t(bucketOf[i]) + 1], threads);
    });
    GroupCountedIndices(
        {bucketOf.data(), bucketOf.size()}, buckets, threads, table.Start, table.Items);
    table.Keys.resize(n);
    table.Points.resize(n);
    auto less = [&](int i, int j) {
        if (keys[i] != keys[j])
            return keys[i] < keys[j];
        for (int c = 0; c < 3; c++) {
            uint32_t bi = FloatBits(points[i][c]), bj = FloatBits(points[j][c]);
            if (bi != bj)
                return bi < bj;
        }
        return i < j;
    };
    ForEachIndex(buckets, threads, [&](int b) {
        SortGroup(table.Items, table.Start[b], table.Start[b + 1], less);
        for (int e = table.Start[b]; e < table.Start[b + 1]; e++) {
            table.Keys[e] = keys[table.Items[e]];
            table.Points[e] = points[table.Items[e]];
        }
        afterBucket(b);
    });
}

} // namespace

void BuildCellTable(CellTable& table, const std::vector<Vec3>& points, double cellSize, int threads)
{
    FillCellTable(table, points, cellSize, threads, [](int) {});
}

void StartWorldNodes(World& world, WeldGrid& grid)
{
    AllocateWorldNodes(world);
    grid.CellSize = WELD_CELL_SIZE;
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
    std::vector<uint64_t> keys;
    SortKeys(keys, size_t(n), world.Threads, [&](size_t i) {
        return (uint64_t(AscendingBits(OrderX(world, int(i)))) << 32) | uint64_t(~uint32_t(i));
    });
    for (int i = 0; i < n; i++)
        world.WorldNodeOrder[i] = int(~uint32_t(keys[i]));
}

void BuildEdgeGrid(const World& world, EdgeGrid& grid)
{
    const int n = world.nWorldNodes;
    double size = ChooseEdgeCellSize(world);
    grid.Rank.resize(n);
    grid.OrderedX.resize(n);
    std::vector<Vec3> points(n);
    ForEachIndex(n, world.Threads, [&](int i) {
        int node = world.WorldNodeOrder[i];
        grid.Rank[node] = i;
        grid.OrderedX[i] = OrderX(world, node);
        points[i] = NodePosition(world, i);
    });
    BuildCellTable(grid.Cells, points, size, world.Threads);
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
    if (!(length2 >= MIN_EDGE_LENGTH_SQUARED))
        return 0;
    // Either search gives the same nodes in the same order; take the cheaper.
    double steps = std::ceil(std::sqrt(length2) / grid.Cells.CellSize);
    int first = 0, last = 0;
    bool scan = false;
    if (steps >= X_SCAN_MIN_STEPS) {
        EdgeScanRange(grid, std::min(A.x(), B.x()), std::max(A.x(), B.x()), first, last);
        scan = double(last - first) <= steps * CELLS_PER_STEP;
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

double SquaredLimit(double radius)
{
    if (std::isnan(radius))
        return radius; // nothing is nearer than NaN
    if (!(radius > 0))
        return 0.0;
    if (std::isinf(radius))
        return INFINITY;
    // Positive doubles step to their neighbours as integers.
    auto step = [](double v, int64_t by) {
        return std::bit_cast<double>(std::bit_cast<int64_t>(v) + by);
    };
    double s = radius * radius;
    while (s > 0 && std::sqrt(step(s, -1)) >= radius)
        s = step(s, -1);
    while (std::sqrt(s) < radius)
        s = step(s, 1);
    return s;
}

void ColorToBytes(const Vec3& c, float multiplier, unsigned char out[3])
{
    float largest = std::max({c.x(), c.y(), c.z()});
    float scale = multiplier;
    if (largest * scale > 255.0f)
        scale = 254.0f / largest;
    for (int i = 0; i < 3; i++) {
        float v = c[i] * scale;
        if (v > 255.0f)
            out[i] = 255;
        else if (v >= 1.0f)
            out[i] = static_cast<unsigned char>(std::floor(v));
        else
            out[i] = 1; // below 1, and NaN
    }
}

namespace {

// Calls visit(node, face) for every entry of loops (every face's WVerts
// loop, flat), each node's calls in the order a walk of the faces in order
// would make them.
// The nodes are shared out among the threads: visit may change only the
// node's own lists.
template <typename Visit>
void VisitNodeFacesInOrder(World& world, const FlatLists& loops, Visit visit)
{
    const int nodes = world.nWorldNodes;
    // Every loop entry, numbered face after face: its node and its face.
    std::span<const int> entryNode(loops.Values.data(), loops.Values.size());
    UnfilledArray<int> entryFace(entryNode.size()); // every entry's face, below
    std::vector<int> start(size_t(nodes) + 1, 0), entries;
    ForEachIndex(world.NumFaces, world.Threads, [&](int f) {
        for (int e = loops.First[f]; e < loops.First[f + 1]; e++) {
            LIX_ASSERT(entryNode[e] >= 0 && entryNode[e] < nodes);
            entryFace[e] = f;
            CountUp(start[size_t(entryNode[e]) + 1], world.Threads);
        }
    });
    GroupCountedIndices(entryNode, nodes, world.Threads, start, entries);
    ParallelFor(nodes, world.Threads, [&](int n, int) {
        // In entry order, which is the walk's.
        SortGroup(entries, start[n], start[n + 1], std::less<int>());
        for (int at = start[n]; at < start[n + 1]; at++)
            visit(n, entryFace[entries[at]]);
    });
}

} // namespace

void MapFaceLoops(World& world)
{
    // Each face's loop is its own: its vertex loop mapped through wvert,
    // also laid out flat for the node lists, which are filled after, each
    // in face order.
    FlatLists loops = FlattenLists(world.NumFaces, world.Threads,
                                   [&](int f) -> const IntList& { return world.Faces[f].Verts; });
    ParallelFor(world.NumFaces, world.Threads, [&](int f, int) {
        int* first = loops.Values.data() + loops.First[f];
        int* last = loops.Values.data() + loops.First[f + 1];
        for (auto it = first; it != last; ++it)
            *it = world.Verts[*it].wvert;
        world.Faces[f].WVerts.assign(first, last);
    });
    VisitNodeFacesInOrder(world, loops, [&](int w, int i) {
        const Face& face = world.Faces[i];
        WorldNode& node = world.WorldNodes[w];
        if (TakesVertexColors(face))
            ListPush(node.Faces, i);
        PushUnique(node.TextureSystems, face.texture_system);
        PushUnique(node.Planes, face.plane);
    });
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
    std::vector<EdgeScratch> scratch(world.Threads);
    std::vector<int> added(world.NumFaces, 0);
    ParallelFor(world.NumFaces, world.Threads, [&](int i, int thread) {
        added[i] = InsertFaceEdgeNodes(world, grid, world.Faces[i], scratch[thread]);
    });
    int total = 0;
    for (int a : added)
        total += a;
    return total;
}

void PrepareFaceColors(World& world)
{
    ParallelFor(world.NumFaces, world.Threads, [&](int i, int) {
        Face& face = world.Faces[i];
        face.VertexColors.assign(size_t(face.nverts) * 3, 0);
        int slots = ListCount(face.Dimmers);
        if (slots > 0)
            face.DimmerColors.assign(size_t(slots) * face.nverts * 3, 0);
        else
            face.DimmerColors.clear();
    });
    VisitNodeFacesInOrder(world, FlattenLoops(world), [&](int w, int i) {
        if (TakesVertexColors(world.Faces[i]))
            ListPush(world.WorldNodes[w].Faces, i);
    });
}

void ColorFaceVertices(World& world)
{
    // A node writes only the colour bytes of the loop positions that hold
    // it, and reads light samples and loops, which stay as they are: the
    // nodes are independent and any thread may colour any of them.
    ColorLinks links = LinkColors(world);
    std::vector<ColorScratch> scratch(world.Threads);
    ParallelFor(world.nWorldNodes, world.Threads, [&](int node, int thread) {
        ColorScratch& s = scratch[thread];
        if (s.inSet.empty()) { // made on its own thread, not one after the other
            s.inSet.assign(world.NumFaces, -1);
            s.traversed.assign(world.NumFaces, -1);
        }
        for (int plane : world.WorldNodes[node].Planes) {
            s.stamp++;
            GatherFaceSet(links, node, plane, s);
            StaticNodeColor(world, links, node, s);
            DimmerNodeColors(world, links, node, s);
        }
    });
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
    const int n = world.NumVerts, threads = world.Threads;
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
    FillCellTable(table, {points.data(), points.size()}, WELD_CELL_SIZE, threads, [&](int b) {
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
        std::vector<int>& list = lists[block];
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
    });
    if (tooMany.load())
        return false;
    // The walk: the candidates of a vertex are the nodes its list's
    // primaries have made so far, the first of them in WorldNodeOrder wins.
    AllocateWorldNodes(world);
    std::vector<int> made(n, -1); // primary -> its node
    for (int v = 0; v < n; v++) {
        int p = primary[v];
        const int* list = lists[p / blocks.size].data() + listStart[p];
        int best = -1;
        for (int k = 0; k < listCount[p]; k++) {
            int node = made[list[k]];
            if (node >= 0 && (best < 0 || NodeBefore(world, node, best)))
                best = node;
        }
        if (best < 0) {
            LIX_ASSERT(p == v);
            best = made[v] = AddWorldNode(world, points[v]);
        }
        world.Verts[v].wvert = best;
    }
    return true;
}

void WeldVertices(World& world)
{
    long long limit = WELD_PAIRS_MIN + WELD_PAIRS_PER_VERTEX * world.NumVerts;
    if (!WeldByNeighbours(world, limit))
        WeldOneByOne(world);
    SortWorldNodeOrder(world);
}

void BuildWorldNodes(World& world)
{
    WeldVertices(world);
    PhaseMark("vertices welded");
    std::printf("%d World Nodes\n", world.nWorldNodes);
    ForEachIndex(world.NumTriangles, world.Threads, [&](int t) {
        Triangle& tri = world.Triangles[t];
        tri.wv1 = world.Verts[tri.v1].wvert;
        tri.wv2 = world.Verts[tri.v2].wvert;
        tri.wv3 = world.Verts[tri.v3].wvert;
    });
    MapFaceLoops(world);
    PhaseMark("face loops mapped");
    EdgeGrid edges;
    BuildEdgeGrid(world, edges);
    PhaseMark("edge grid");
    std::printf("%d verts added to faces\n", InsertEdgeNodes(world, edges));
    PhaseMark("edge nodes inserted");
    PrepareFaceColors(world);
    PhaseMark("colours prepared");
    ColorFaceVertices(world);
    PhaseMark("vertices coloured");
}
