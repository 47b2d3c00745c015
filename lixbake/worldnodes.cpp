#include "worldnodes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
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

uint64_t CellKeyOf(const Vec3& p, double size)
{
    return CellKey(CellCoord(p.x(), size), CellCoord(p.y(), size), CellCoord(p.z(), size));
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

std::vector<int> ListToVector(const IntList& list)
{
    return std::vector<int>(list.begin(), list.end());
}

// The cell size of the edge grid: about the median edge of the level, so
// that an edge search looks at a few cells of a few nodes each.
double ChooseEdgeCellSize(const World& world)
{
    long long edges = 0;
    for (int f = 0; f < world.NumFaces; f++)
        edges += world.Faces[f].nverts;
    long long stride = std::max<long long>(1, edges / EDGE_SAMPLES);
    std::vector<double> lengths;
    long long e = 0;
    for (int f = 0; f < world.NumFaces; f++) {
        const IntList& loop = world.Faces[f].WVerts;
        for (auto it = loop.begin(); it != loop.end(); ++it, ++e) {
            if (e % stride != 0)
                continue;
            auto next = std::next(it);
            int to = next == loop.end() ? loop.front() : *next;
            double length = Distance(NodePosition(world, *it), NodePosition(world, to));
            if (std::isfinite(length))
                lengths.push_back(length);
        }
    }
    if (lengths.empty())
        return DEFAULT_EDGE_CELL_SIZE;
    auto mid = lengths.begin() + lengths.size() / 2;
    std::nth_element(lengths.begin(), mid, lengths.end());
    return std::clamp(*mid, MIN_EDGE_CELL_SIZE, MAX_EDGE_CELL_SIZE);
}

// Applies the edge tests to node q and records it when it passes.
void TestEdgeNode(const World& world, int q, int a, int b, int plane, const Vec3& A,
                  const Vec3& B, const Vec3& d, double length2, std::vector<EdgeNode>& found)
{
    if (q == a || q == b)
        return;
    Vec3 Q = NodePosition(world, q);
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
void EdgeScanRange(const World& world, float xmin, float xmax, int& first, int& last)
{
    const int* order = world.WorldNodeOrder.data();
    int n = world.nWorldNodes;
    float low = xmin - WELD_DISTANCE, high = xmax + WELD_DISTANCE;
    first = int(std::partition_point(order, order + n,
                                     [&](int node) { return OrderX(world, node) < low; }) -
                order);
    last = int(std::partition_point(order + first, order + n,
                                    [&](int node) { return OrderX(world, node) <= high; }) -
               order);
}

// The nodes of the cells along the edge, in WorldNodeOrder.
void GridEdgeSearch(const World& world, const EdgeGrid& grid, int a, int b, int plane,
                    const Vec3& A, const Vec3& B, const Vec3& d, double length2, long long steps,
                    std::vector<EdgeNode>& found)
{
    std::vector<uint64_t> cells;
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
        ForEachCell(lo, hi, grid.CellSize, [&](uint64_t key) { cells.push_back(key); });
    }
    std::sort(cells.begin(), cells.end());
    cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
    for (uint64_t key : cells) {
        auto it = grid.Cells.find(key);
        if (it == grid.Cells.end())
            continue;
        for (int i = 0; i < it->second.count; i++)
            TestEdgeNode(world, grid.Nodes[it->second.start + i], a, b, plane, A, B, d, length2,
                         found);
    }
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

    void Add(const SmallLixel& sample, bool isNear)
    {
        for (int i = 0; i < 3; i++)
            all[i] += sample.Color[i];
        allCount++;
        if (isNear) {
            for (int i = 0; i < 3; i++)
                near[i] += sample.Color[i];
            nearCount++;
        }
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

// Working data of the colour step, reused from node to node.
struct ColorScratch {
    std::vector<int> inSet;      // face -> stamp of the set holding it
    std::vector<int> traversed;  // face -> stamp of the set its nodes were visited for
    int stamp = 0;
    std::vector<int> set;        // the face set, in order of discovery
    std::vector<int> entries;    // the node's face entries on the plane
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
void GatherFaceSet(const World& world, int node, int plane, ColorScratch& s)
{
    s.set.clear();
    s.entries.clear();
    for (int f : world.WorldNodes[node].Faces) {
        if (world.Faces[f].plane != plane)
            continue;
        s.entries.push_back(f);
        AddToFaceSet(s, f);
        if (s.traversed[f] == s.stamp || int(s.set.size()) >= MAX_COLOR_FACES)
            continue;
        s.traversed[f] = s.stamp;
        for (int m : world.Faces[f].WVerts)
            for (int g : world.WorldNodes[m].Faces)
                if (world.Faces[g].plane == plane)
                    AddToFaceSet(s, g);
    }
}

// Writes bytes at every position of face's loop that holds node, in
// colours laid out from offset (three bytes per position).
void WriteNodeColor(const Face& face, int node, std::vector<unsigned char>& colors, size_t offset,
                    const unsigned char bytes[3])
{
    size_t k = 0;
    for (int w : face.WVerts) {
        if (w == node) {
            size_t at = offset + k * 3;
            if (at + 3 <= colors.size())
                std::copy(bytes, bytes + 3, colors.begin() + at);
        }
        k++;
    }
}

void StaticNodeColor(World& world, int node, ColorScratch& s)
{
    Vec3 position = NodePosition(world, node);
    ColorSums sums;
    for (int f : s.set) {
        const LightMap& map = FaceLightMap(std::as_const(world), world.Faces[f]);
        size_t count = std::min<size_t>(std::max(map.NumSmallLixels, 0), map.SmallLixels.size());
        for (size_t i = 0; i < count; i++) {
            const SmallLixel& sample = map.SmallLixels[i];
            sums.Add(sample, Distance(sample.Position, position) < NEAR_COLOR_DISTANCE);
        }
    }
    unsigned char bytes[3];
    ColorToBytes(sums.Average(), world.LightMultiplier, bytes);
    for (int f : s.entries) {
        Face& face = world.Faces[f];
        WriteNodeColor(face, node, face.VertexColors, 0, bytes);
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
void DimmerNodeColors(World& world, int node, ColorScratch& s)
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
        for (int m : face.WVerts)
            reach = std::max(reach, Distance(position, NodePosition(world, m)));
        reach *= 0.5;
        const std::vector<SmallLixelArray>& samples = FaceDimmerSmallLixels(world, face);
        size_t j = 0;
        for (int d : face.Dimmers) {
            ColorScratch::DimmerSums* sums = present(d);
            if (sums && j < samples.size())
                for (const SmallLixel& sample : samples[j])
                    sums->sums.Add(sample, Distance(sample.Position, position) < reach);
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
                WriteNodeColor(face, node, face.DimmerColors, j * face.nverts * 3, bytes);
            }
            j++;
        }
    }
}

}  // namespace

size_t CellKeyHash::operator()(uint64_t key) const
{
    key ^= key >> 33;
    key *= 0xff51afd7ed558ccdULL;
    key ^= key >> 33;
    key *= 0xc4ceb9fe1a85ec53ULL;
    key ^= key >> 33;
    return static_cast<size_t>(key);
}

void StartWorldNodes(World& world, WeldGrid& grid)
{
    world.MaxWorldNodes = world.NumVerts;
    world.nWorldNodes = 0;
    world.WorldNodes.assign(world.MaxWorldNodes, WorldNode());
    world.WorldNodeOrder.assign(world.MaxWorldNodes, 0);
    grid.CellSize = WELD_CELL_SIZE;
    grid.Heads.clear();
    grid.Heads.reserve(world.MaxWorldNodes);
    grid.Next.assign(world.MaxWorldNodes, -1);
}

int FindOrAddWorldNode(World& world, WeldGrid& grid, const Vec3& p)
{
    double lo[3], hi[3];
    for (int i = 0; i < 3; i++) {
        double reach = WELD_DISTANCE + Slack(p[i]);
        lo[i] = p[i] - reach;
        hi[i] = p[i] + reach;
    }
    int best = -1;
    ForEachCell(lo, hi, grid.CellSize, [&](uint64_t key) {
        auto it = grid.Heads.find(key);
        if (it == grid.Heads.end())
            return;
        for (int n = it->second; n >= 0; n = grid.Next[n])
            if (Distance(NodePosition(world, n), p) <= WELD_DISTANCE &&
                (best < 0 || NodeBefore(world, n, best)))
                best = n;
    });
    if (best >= 0)
        return best;
    const int MaxWorldNodes = world.MaxWorldNodes, nWorldNodes = world.nWorldNodes;
    LIX_ASSERT(MaxWorldNodes>nWorldNodes);
    int n = world.nWorldNodes++;
    WorldNode& node = world.WorldNodes[n];
    node = WorldNode();
    node.x = p.x();
    node.y = p.y();
    node.z = p.z();
    auto [cell, added] = grid.Heads.try_emplace(CellKeyOf(p, grid.CellSize), -1);
    grid.Next[n] = cell->second;
    cell->second = n;
    return n;
}

void SortWorldNodeOrder(World& world)
{
    if (int(world.WorldNodeOrder.size()) < world.nWorldNodes)
        world.WorldNodeOrder.resize(world.nWorldNodes);
    auto first = world.WorldNodeOrder.begin(), last = first + world.nWorldNodes;
    std::iota(first, last, 0);
    std::sort(first, last, [&](int a, int b) { return NodeBefore(world, a, b); });
}

void BuildEdgeGrid(const World& world, EdgeGrid& grid)
{
    int n = world.nWorldNodes;
    grid.CellSize = ChooseEdgeCellSize(world);
    grid.Rank.assign(n, 0);
    for (int i = 0; i < n; i++)
        grid.Rank[world.WorldNodeOrder[i]] = i;
    std::vector<std::pair<uint64_t, int>> keyed(n);
    for (int i = 0; i < n; i++)
        keyed[i] = {CellKeyOf(NodePosition(world, i), grid.CellSize), i};
    std::sort(keyed.begin(), keyed.end());
    grid.Nodes.resize(n);
    grid.Cells.clear();
    grid.Cells.reserve(n);
    for (int i = 0; i < n; i++) {
        grid.Nodes[i] = keyed[i].second;
        EdgeGrid::Cell& cell = grid.Cells[keyed[i].first];
        if (cell.count == 0)
            cell.start = i;
        cell.count++;
    }
}

int FindNodesOnEdge(const World& world, const EdgeGrid& grid, int a, int b, int plane,
                    std::vector<EdgeNode>& found)
{
    found.clear();
    LIX_ASSERT(int(grid.Rank.size()) == world.nWorldNodes);
    Vec3 A = NodePosition(world, a), B = NodePosition(world, b);
    Vec3 d = B - A;
    double length2 = Dot(d, d);
    if (!(length2 >= MIN_EDGE_LENGTH_SQUARED))
        return 0;
    int first, last;
    EdgeScanRange(world, std::min(A.x(), B.x()), std::max(A.x(), B.x()), first, last);
    // Either search gives the same nodes in the same order; take the cheaper.
    double steps = std::ceil(std::sqrt(length2) / grid.CellSize);
    if (double(last - first) <= steps * CELLS_PER_STEP) {
        for (int i = first; i < last; i++)
            TestEdgeNode(world, world.WorldNodeOrder[i], a, b, plane, A, B, d, length2, found);
    } else {
        GridEdgeSearch(world, grid, a, b, plane, A, B, d, length2,
                       std::max<long long>(1, static_cast<long long>(steps)), found);
    }
    return int(found.size());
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
            out[i] = 1;  // below 1, and NaN
    }
}

namespace {

// Calls visit(node, face) for every entry of every face's WVerts, each
// node's calls in the order a walk of the faces in order would make them.
// The nodes are shared out among the threads: visit may change only the
// node's own lists.
template <typename Visit>
void VisitNodeFacesInOrder(World& world, Visit visit)
{
    const int nodes = world.nWorldNodes;
    std::vector<int> first(size_t(nodes) + 1, 0);
    for (int f = 0; f < world.NumFaces; f++)
        for (int w : world.Faces[f].WVerts) {
            LIX_ASSERT(w >= 0 && w < nodes);
            first[w + 1]++;
        }
    for (int n = 0; n < nodes; n++)
        first[n + 1] += first[n];
    std::vector<int> fill(first.begin(), first.end() - 1);
    std::vector<int> faces(first[nodes]);
    for (int f = 0; f < world.NumFaces; f++)
        for (int w : world.Faces[f].WVerts)
            faces[fill[w]++] = f;
    ParallelFor(nodes, world.Threads, [&](int n, int) {
        for (int at = first[n]; at < first[n + 1]; at++)
            visit(n, faces[at]);
    });
}

}  // namespace

void MapFaceLoops(World& world)
{
    // Each face's loop is its own; the node lists are filled after, each
    // in face order.
    ParallelFor(world.NumFaces, world.Threads, [&](int i, int) {
        Face& face = world.Faces[i];
        std::vector<int> loop;
        for (int v : face.Verts)
            loop.push_back(world.Verts[v].wvert);
        face.WVerts.assign(loop.begin(), loop.end());
    });
    VisitNodeFacesInOrder(world, [&](int w, int i) {
        const Face& face = world.Faces[i];
        WorldNode& node = world.WorldNodes[w];
        if (TakesVertexColors(face))
            ListPush(node.Faces, i);
        PushUnique(node.TextureSystems, face.texture_system);
        PushUnique(node.Planes, face.plane);
    });
}

int InsertFaceEdgeNodes(const World& world, const EdgeGrid& grid, Face& face,
                        std::vector<EdgeNode>& scratch)
{
    std::vector<int> in = ListToVector(face.WVerts);
    int m = int(in.size());
    std::vector<int> out;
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
            std::vector<int> pick(count);
            std::iota(pick.begin(), pick.end(), 0);
            std::sort(pick.begin(), pick.end(), [&](int p, int q) {
                if (scratch[p].t != scratch[q].t)
                    return scratch[p].t < scratch[q].t;
                return p > q;
            });
            for (int p : pick)
                out.push_back(scratch[p].node);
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
    std::vector<std::vector<EdgeNode>> scratch(world.Threads);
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
    VisitNodeFacesInOrder(world, [&](int w, int i) {
        if (TakesVertexColors(world.Faces[i]))
            ListPush(world.WorldNodes[w].Faces, i);
    });
}

void ColorFaceVertices(World& world)
{
    // A node writes only the colour bytes of the loop positions that hold
    // it, and reads light samples and loops, which stay as they are: the
    // nodes are independent and any thread may colour any of them.
    std::vector<ColorScratch> scratch(world.Threads);
    for (ColorScratch& s : scratch) {
        s.inSet.assign(world.NumFaces, -1);
        s.traversed.assign(world.NumFaces, -1);
    }
    ParallelFor(world.nWorldNodes, world.Threads, [&](int node, int thread) {
        ColorScratch& s = scratch[thread];
        for (int plane : world.WorldNodes[node].Planes) {
            s.stamp++;
            GatherFaceSet(world, node, plane, s);
            StaticNodeColor(world, node, s);
            DimmerNodeColors(world, node, s);
        }
    });
}

void WeldVertices(World& world)
{
    WeldGrid weld;
    StartWorldNodes(world, weld);
    for (int v = 0; v < world.NumVerts; v++) {
        Vertex& vertex = world.Verts[v];
        vertex.wvert = FindOrAddWorldNode(world, weld, Vec3(vertex.x, vertex.y, vertex.z));
    }
    SortWorldNodeOrder(world);
}

void BuildWorldNodes(World& world)
{
    WeldVertices(world);
    PhaseMark("vertices welded");
    std::printf("%d World Nodes\n", world.nWorldNodes);
    for (int t = 0; t < world.NumTriangles; t++) {
        Triangle& tri = world.Triangles[t];
        tri.wv1 = world.Verts[tri.v1].wvert;
        tri.wv2 = world.Verts[tri.v2].wvert;
        tri.wv3 = world.Verts[tri.v3].wvert;
    }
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
