#include "texsys.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "workpool.h"

namespace {

// Tolerances of the mapping comparison.
constexpr double kAmbientTolerance = 0.001;
constexpr double kGradientTolerance = 0.00024801587301587213;
constexpr double kOffsetTolerance = 1.0;
// Gradients shorter than this make a degenerate mapping.
constexpr double kMinGradient = 0.00006200396825396803;
// |M^ . N^| above this counts as non-orthogonal texturing.
constexpr double kOrthogonalLimit = 0.1;
// The standard gradient length: one texture repeat per 64 units.
constexpr double kStandardScale = 0.015625;
constexpr double kOrientationTolerance = 0.001;

// Signed axes of the standard orientations: U, then V.
const Vec3 kOrientationAxes[kNumOrientations][2] = {
    {{1, 0, 0}, {0, 1, 0}},   {{1, 0, 0}, {0, -1, 0}},  {{1, 0, 0}, {0, 0, 1}},
    {{1, 0, 0}, {0, 0, -1}},  {{-1, 0, 0}, {0, 1, 0}},  {{-1, 0, 0}, {0, -1, 0}},
    {{-1, 0, 0}, {0, 0, 1}},  {{-1, 0, 0}, {0, 0, -1}}, {{0, 1, 0}, {1, 0, 0}},
    {{0, 1, 0}, {-1, 0, 0}},  {{0, 1, 0}, {0, 0, 1}},   {{0, 1, 0}, {0, 0, -1}},
    {{0, -1, 0}, {1, 0, 0}},  {{0, -1, 0}, {-1, 0, 0}}, {{0, -1, 0}, {0, 0, 1}},
    {{0, -1, 0}, {0, 0, -1}}, {{0, 0, 1}, {1, 0, 0}},   {{0, 0, 1}, {-1, 0, 0}},
    {{0, 0, 1}, {0, 1, 0}},   {{0, 0, 1}, {0, -1, 0}},  {{0, 0, -1}, {1, 0, 0}},
    {{0, 0, -1}, {-1, 0, 0}}, {{0, 0, -1}, {0, 1, 0}},  {{0, 0, -1}, {0, -1, 0}},
};

// The first bad system of a bad candidate's texture in firstBad, else -1.
int FirstBadMatch(const std::unordered_map<int, int>& firstBad, const TextureSystem& candidate)
{
    if (!candidate.bad)
        return -1;
    auto first = firstBad.find(candidate.texture);
    return first == firstBad.end() ? -1 : first->second;
}

// best, or the first system of bucket (in ascending order) before it that
// SameTextureSystem accepts for candidate.
int FirstMatchIn(const World& world, const std::vector<int>& bucket, const TextureSystem& candidate,
                 int best)
{
    for (int index : bucket) {
        if (best >= 0 && index > best)
            break;
        if (SameTextureSystem(world.TextureSystems[index], candidate))
            return index;
    }
    return best;
}

// Finds systems as a plain scan would (the first in array order with the
// same texture that SameTextureSystem accepts) without scanning them all.
// Good systems can only match within one texture and plane and with P
// within kOffsetTolerance, so they are bucketed by texture, plane and a
// grid cell of P twice the tolerance wide: a match lies in the candidate's
// cell or a neighbour. Bad candidates also match the first bad system of
// their texture whatever its plane.
class TextureSystemIndex {
public:
    int Find(const World& world, const TextureSystem& candidate) const
    {
        int best = FirstBadMatch(firstBad_, candidate);
        // A match's P lies within the tolerance of the candidate's on every
        // axis, so in the cells the tolerance reaches: one cell wide, that
        // is two cells per axis (three only when rounding widens it).
        Cell lo, hi;
        if (!CellOf(candidate.P - Vec3(kReach, kReach, kReach), lo) ||
            !CellOf(candidate.P + Vec3(kReach, kReach, kReach), hi))
            return best;
        for (int64_t cx = lo[0]; cx <= hi[0]; cx++)
            for (int64_t cy = lo[1]; cy <= hi[1]; cy++)
                for (int64_t cz = lo[2]; cz <= hi[2]; cz++) {
                    Key key = {candidate.texture, candidate.plane, {cx, cy, cz}};
                    auto bucket = buckets_.find(key);
                    if (bucket != buckets_.end())
                        best = FirstMatchIn(world, bucket->second, candidate, best);
                }
        return best;
    }

    void Add(const TextureSystem& system, int index)
    {
        if (system.bad)
            firstBad_.emplace(system.texture, index);
        Cell cell;
        if (CellOf(system.P, cell))
            buckets_[Key{system.texture, system.plane, {cell[0], cell[1], cell[2]}}].push_back(
                index);
    }

private:
    using Cell = int64_t[3];
    struct Key {
        int texture;
        int plane;
        int64_t cell[3];
        bool operator==(const Key& o) const
        {
            return texture == o.texture && plane == o.plane && cell[0] == o.cell[0] &&
                   cell[1] == o.cell[1] && cell[2] == o.cell[2];
        }
    };
    struct KeyHash {
        size_t operator()(const Key& k) const
        {
            uint64_t h = uint64_t(uint32_t(k.texture)) * 0x9E3779B97F4A7C15ull;
            h ^= uint64_t(uint32_t(k.plane)) + 0x632BE59BD9B4E019ull + (h << 6) + (h >> 2);
            for (int64_t c : k.cell)
                h ^= uint64_t(c) + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
            return size_t(h);
        }
    };

    static constexpr double kCellSize = 2.0 * kOffsetTolerance;
    // The tolerance with a margin for the rounding of P +- it and of the
    // distance test.
    static constexpr double kReach = kOffsetTolerance * (1 + 1e-5);

    // Grid cell of P; false when P is not finite, which never matches.
    static bool CellOf(const Vec3& p, Cell& cell)
    {
        constexpr double kLimit = 4.0e18; // far cells merge: still a superset
        for (int i = 0; i < 3; i++) {
            if (!std::isfinite(p[i]))
                return false;
            double c = std::floor(p[i] / kCellSize);
            cell[i] = int64_t(std::clamp(c, -kLimit, kLimit));
        }
        return true;
    }

    std::unordered_map<int, int> firstBad_;
    std::unordered_map<Key, std::vector<int>, KeyHash> buckets_;
};

// The systems added since the current block of mappings began. A mapping
// the block's threads found no system for can only match one of these, so
// that its lookup in order scans just the ones with its texture and plane
// (and, for a bad mapping, the first bad one of its texture).
class BlockSystems {
public:
    void Clear()
    {
        byTexturePlane_.clear();
        firstBad_.clear();
    }

    int Find(const World& world, const TextureSystem& candidate) const
    {
        int best = FirstBadMatch(firstBad_, candidate);
        auto list = byTexturePlane_.find(Key(candidate));
        return list == byTexturePlane_.end() ? best
                                             : FirstMatchIn(world, list->second, candidate, best);
    }

    void Add(const TextureSystem& system, int index)
    {
        if (system.bad)
            firstBad_.emplace(system.texture, index);
        byTexturePlane_[Key(system)].push_back(index);
    }

private:
    static uint64_t Key(const TextureSystem& system)
    {
        return (uint64_t(uint32_t(system.texture)) << 32) | uint32_t(system.plane);
    }

    std::unordered_map<uint64_t, std::vector<int>> byTexturePlane_;
    std::unordered_map<int, int> firstBad_;
};

struct TextureStatistics {
    int degenerate = 0;
    int nonOrthogonal = 0;
    int standardScale = 0;
    int standardOffset = 0;
    int standardOrientation = 0;
    int orientationCounts[kNumOrientations] = {};
};

// Triangles whose mappings are solved at once before they are looked up in
// order: the first block small, as it meets no systems yet and each of its
// new mappings is looked up again in order; then doubling up to a size
// large enough to share out and small enough to keep the candidates small.
constexpr int kFirstMappingBlock = 256;
constexpr int kMappingBlock = 16384;

// A triangle's mapping and how it counts in the statistics.
struct TriangleCandidate {
    TextureSystem System;
    int Degenerate = 0;
    int NonOrthogonal = 0;
};

// The mapping of one triangle as a candidate system.
TriangleCandidate SolveMapping(const World& world, const Triangle& t)
{
    TextureSystem candidate;
    candidate.texture = t.texture;
    candidate.plane = t.plane;
    candidate.ambient = t.ambient;
    const Plane& plane = world.Planes[t.plane];
    candidate.Normal = Vec3(plane.nx, plane.ny, plane.nz);
    const Vertex& a = world.Verts[t.v1];
    const Vertex& b = world.Verts[t.v2];
    const Vertex& c = world.Verts[t.v3];
    int solved =
        TextureAxes(Vec3(a.x, a.y, a.z), Vec3(b.x, b.y, b.z), Vec3(c.x, c.y, c.z), a.tu, a.tv, b.tu,
                    b.tv, c.tu, c.tv, candidate.Normal, candidate.M, candidate.N, candidate.P);
    float lenM = candidate.M.Len();
    float lenN = candidate.N.Len();
    TriangleCandidate result;
    if (solved && lenM >= kMinGradient && lenN >= kMinGradient) {
        candidate.bad = 0;
        if (std::fabs(Dot(candidate.M / lenM, candidate.N / lenN)) > kOrthogonalLimit)
            result.NonOrthogonal = 1;
    } else {
        candidate.bad = 1;
        result.Degenerate = 1;
    }
    result.System = candidate;
    return result;
}

// Scale, offset and orientation of one system, counted in stats.
void ClassifySystem(TextureSystem& system, TextureStatistics& stats)
{
    if (MatchOrientation(system)) {
        stats.standardOrientation++;
        stats.orientationCounts[system.orientation]++;
    }
    system.is_standard_scale = 0;
    system.is_standard_offset = 0;
    if (system.bad) {
        system.ScaleU = system.ScaleV = 0.0f;
        return;
    }
    if (system.P.Len() < kOffsetTolerance) {
        system.is_standard_offset = 1;
        stats.standardOffset++;
    }
    system.ScaleU = system.M.Len();
    system.ScaleV = system.N.Len();
    if (std::fabs(system.ScaleU - kStandardScale) < kGradientTolerance &&
        std::fabs(system.ScaleV - kStandardScale) < kGradientTolerance) {
        system.is_standard_scale = 1;
        stats.standardScale++;
    }
}

// Classifies every system, each on its own, adding the counts of each
// thread's systems to stats.
void ClassifySystems(World& world, TextureStatistics& stats)
{
    std::vector<PerThread<TextureStatistics>> counts(world.Threads.Count());
    ParallelFor(world.NumTextureSystems, world.Threads, [&](int i, int thread) {
        ClassifySystem(world.TextureSystems[i], counts[thread].value);
    });
    for (const PerThread<TextureStatistics>& each : counts) {
        const TextureStatistics& c = each.value;
        stats.standardOrientation += c.standardOrientation;
        stats.standardOffset += c.standardOffset;
        stats.standardScale += c.standardScale;
        for (int k = 0; k < kNumOrientations; k++)
            stats.orientationCounts[k] += c.orientationCounts[k];
    }
}

void PrintTextureStatistics(const World& world, const TextureStatistics& stats)
{
    std::printf("%d TextureSystems\n", world.NumTextureSystems);
    std::printf("%d Bad TextureSystems\n", stats.degenerate);
    std::printf("%d TextureSystems with std. scale\n", stats.standardScale);
    std::printf("%d TextureSystems with std. offset\n", stats.standardOffset);
    std::printf("%d Degenerately textured triangles\n", stats.degenerate);
    std::printf("%d Non-orthogonally textured triangles\n", stats.nonOrthogonal);
    std::printf("%d TextureSystems with std. orientation\n", stats.standardOrientation);
    std::printf("TextureSystems with std. orientation counts\n");
    for (int count : stats.orientationCounts)
        std::printf("%d ", count);
    std::printf("\n");
}

} // namespace

int SameTextureSystem(const TextureSystem& a, const TextureSystem& b)
{
    if (a.bad && b.bad)
        return 1;
    if (a.texture != b.texture || a.plane != b.plane)
        return 0;
    if (Distance(a.ambient, b.ambient) > kAmbientTolerance)
        return 0;
    if (Distance(a.M, b.M) > kGradientTolerance)
        return 0;
    if (Distance(a.N, b.N) > kGradientTolerance)
        return 0;
    return Distance(a.P, b.P) <= kOffsetTolerance;
}

int MatchOrientation(TextureSystem& system)
{
    system.orientation = 0;
    system.matches_orientation = 0;
    if (system.bad)
        return 0;
    Vec3 unitM = system.M / system.M.Len();
    Vec3 unitN = system.N / system.N.Len();
    double bestCost = 0.0;
    for (int k = 0; k < kNumOrientations; k++) {
        double cost =
            (unitM - kOrientationAxes[k][0]).Len() + double((unitN - kOrientationAxes[k][1]).Len());
        if (k == 0 || cost < bestCost) {
            bestCost = cost;
            system.orientation = k;
        }
    }
    system.matches_orientation = bestCost < kOrientationTolerance ? 1 : 0;
    return system.matches_orientation;
}

TextureSystem TriangleMapping(const World& world, const Triangle& t)
{
    return SolveMapping(world, t).System;
}

void BuildTextureSystems(World& world)
{
    TextureSystemIndex index;
    BlockSystems blockSystems;
    // A mapping looked up again in order is looked up among the block's
    // systems alone: the index found no match before the block.
    auto findOrAdd = [&](const TextureSystem& candidate) {
        int found = blockSystems.Find(world, candidate);
        if (found >= 0)
            return found;
        int added = AppendTextureSystem(world, candidate);
        index.Add(candidate, added);
        blockSystems.Add(candidate, added);
        return added;
    };

    TextureSystem badZero;
    badZero.bad = 1;
    findOrAdd(badZero);

    // The mappings are solved on every thread, a block at a time, and each
    // is looked up among the systems made before the block; the systems are
    // then found or added in triangle order, which numbers them. A match
    // made before the block is the first match: the block only adds systems
    // after it. Only a mapping without one is looked up again.
    TextureStatistics stats;
    std::vector<TriangleCandidate> block;
    std::vector<int> earlier;
    for (int start = 0, size = kFirstMappingBlock; start < world.NumTriangles;
         start += size, size = std::min(2 * size, kMappingBlock)) {
        int count = std::min(size, world.NumTriangles - start);
        blockSystems.Clear();
        block.resize(count);
        earlier.resize(count);
        ParallelFor(count, world.Threads, [&](int i, int) {
            block[i] = SolveMapping(world, world.Triangles[start + i]);
            earlier[i] = index.Find(world, block[i].System);
        });
        for (int i = 0; i < count; i++) {
            stats.degenerate += block[i].Degenerate;
            stats.nonOrthogonal += block[i].NonOrthogonal;
            world.Triangles[start + i].texture_system =
                earlier[i] >= 0 ? earlier[i] : findOrAdd(block[i].System);
        }
    }
    ClassifySystems(world, stats);
    PrintTextureStatistics(world, stats);
}

float TextureBoundsArea(const TextureSystem& system, const Vec3& uvMin, const Vec3& uvMax)
{
    if (system.bad)
        return 0.0f;
    return static_cast<float>((double(uvMax.x()) - uvMin.x()) * (double(uvMax.y()) - uvMin.y()) /
                              system.ScaleU / system.ScaleV);
}

void TriangleUvBounds(World& world)
{
    ParallelFor(world.NumTriangles, world.Threads, [&](int i, int) {
        Triangle& t = world.Triangles[i];
        const TextureSystem& system = world.TextureSystems[t.texture_system];
        if (system.bad) {
            t.UvMin = t.UvMax = Vec3();
            t.UvArea = 0.0f;
            return;
        }
        t.UvMin = Vec3(1e30, 1e30, 1e30);
        t.UvMax = Vec3(-1e30, -1e30, -1e30);
        for (int corner : {t.v1, t.v2, t.v3}) {
            Vec3 uv(world.Verts[corner].tu, world.Verts[corner].tv, 0.0);
            t.UvMin.MinWith(uv);
            t.UvMax.MaxWith(uv);
        }
        t.UvArea = TextureBoundsArea(system, t.UvMin, t.UvMax);
    });
}
