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

// Lookups are split by texture and plane into shards: a system matches only
// within its texture and plane (bad ones aside), so each shard is kept and
// searched on its own, on any thread. Every thread scans the whole block
// for its shards' mappings, so there are only a few shards per thread (at
// least two, to balance them); which shard holds a system changes no
// lookup's result.
constexpr int kShardsPerThread = 2;
constexpr int kMaxShards = 128;

int ShardCount(const WorkerContext& threads)
{
    return threads.Count() == 1 ? 1 : std::min(kShardsPerThread * threads.Count(), kMaxShards);
}

int ShardOf(const TextureSystem& system, int shards)
{
    uint32_t h = uint32_t(system.texture) * 0x9E3779B1u ^ uint32_t(system.plane) * 0x85EBCA77u;
    return int((h ^ (h >> 15)) % uint32_t(shards));
}

// The first bad system (or position) of a bad candidate's texture in
// firstBad, else -1.
int FirstBadMatch(const std::unordered_map<int, int>& firstBad, const TextureSystem& candidate)
{
    if (!candidate.bad)
        return -1;
    auto first = firstBad.find(candidate.texture);
    return first == firstBad.end() ? -1 : first->second;
}

// best, or the first system of bucket (in ascending order) before best
// that matches accepts.
template <typename Matches>
int FirstMatchIn(const std::vector<int>& bucket, int best, const Matches& matches)
{
    for (int index : bucket) {
        if (best >= 0 && index > best)
            break;
        if (matches(index))
            return index;
    }
    return best;
}

// Finds systems as a plain scan would (the first in ascending order that
// SameTextureSystem accepts, among those with the candidate's texture and
// plane) without scanning them all. Good systems can only
// match within one texture and plane and with P within kOffsetTolerance,
// so they are bucketed by texture, plane and a grid cell of P twice the
// tolerance wide: a match lies in the candidate's cell or a neighbour. Bad
// systems that share a plane are found here too; a bad candidate's match
// of any plane is the caller's to look up.
class TextureSystemIndex {
public:
    // The first system, below best when best >= 0, that matches(system)
    // accepts among those that can match candidate; else best.
    template <typename Matches>
    int Find(const TextureSystem& candidate, int best, const Matches& matches) const
    {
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
                        best = FirstMatchIn(bucket->second, best, matches);
                }
        return best;
    }

    // Systems must be added in ascending order.
    void Add(const TextureSystem& system, int index)
    {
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

    std::unordered_map<Key, std::vector<int>, KeyHash> buckets_;
};

// The misses of a block in one shard, by texture and plane, in ascending
// order: a good mapping matches only among its own texture and plane, so
// one lookup finds them all. Many misses can share a texture and plane, so
// each is kept with its P: a good candidate skips, without reading the
// system, those whose P is farther than the tolerance on an axis, where
// SameTextureSystem would fail.
class BlockMisses {
public:
    void Clear() { byTexturePlane_.clear(); }

    // The first position below limit, and below best when best >= 0, whose
    // mapping matches accepts among those sharing the candidate's texture
    // and plane; else best.
    template <typename Matches>
    int Find(const TextureSystem& candidate, int best, int limit, const Matches& matches) const
    {
        auto list = byTexturePlane_.find(Key(candidate));
        if (list == byTexturePlane_.end())
            return best;
        for (const Miss& miss : list->second) {
            if (miss.position >= limit || (best >= 0 && miss.position > best))
                break;
            if ((candidate.bad || NearOnEveryAxis(miss.P, candidate.P)) && matches(miss.position))
                return miss.position;
        }
        return best;
    }

    void Add(const TextureSystem& system, int position)
    {
        byTexturePlane_[Key(system)].push_back({position, system.P});
    }

private:
    struct Miss {
        int position;
        Vec3 P;
    };

    static uint64_t Key(const TextureSystem& system)
    {
        return (uint64_t(uint32_t(system.texture)) << 32) | uint32_t(system.plane);
    }

    // False when an axis's difference, rounded as Distance rounds it, is
    // beyond the tolerance: Distance is at least that difference.
    static bool NearOnEveryAxis(const Vec3& a, const Vec3& b)
    {
        for (int i = 0; i < 3; i++)
            if (std::fabs(double(static_cast<float>(double(a[i]) - b[i]))) > kOffsetTolerance)
                return false;
        return true;
    }

    std::unordered_map<uint64_t, std::vector<Miss>> byTexturePlane_;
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

namespace {

// What one shard keeps, alone on its cache lines: its threads write it.
struct alignas(kCacheLineBytes) TextureShard {
    TextureSystemIndex systems; // the systems made before the block
    BlockMisses misses;         // the block's misses
    // For each of the block's misses in triangle order: the position of
    // the first earlier miss whose mapping matches, -1 for none, or
    // kLookUpInOrder.
    std::vector<int> firstMiss;
    int next = 0; // the next of firstMiss to take in order
};

// A bad mapping is looked up among the block's new systems in order.
constexpr int kLookUpInOrder = -2;
// Marks a triangle that is not a miss of its block.
constexpr uint8_t kNoShard = 0xff;

// Degenerate and non-orthogonal mappings of one thread's triangles.
struct MappingCounts {
    int degenerate = 0;
    int nonOrthogonal = 0;
};

} // namespace

void BuildTextureSystems(World& world)
{
    const WorkerContext& threads = world.Threads;
    const int shards = ShardCount(threads);
    std::vector<TextureShard> shard(shards);
    // The first bad system of each texture, and of the block.
    std::unordered_map<int, int> firstBad, blockBad;
    TextureSystem badZero;
    badZero.bad = 1;
    int zero = AppendTextureSystem(world, badZero);
    firstBad.emplace(badZero.texture, zero);
    shard[ShardOf(badZero, shards)].systems.Add(badZero, zero);

    // The mappings are solved on every thread, a block at a time, and each
    // is looked up among the systems made before the block (a match there
    // is the first match: the block only adds systems after them). The
    // rest, the misses, can only match systems that misses before them in
    // the block make. So each miss is also given, on the threads, the
    // first miss before it in the block whose mapping matches (misses
    // indexed by shard, each shard on one thread in triangle order); then,
    // in triangle order, a miss with no such miss makes a system, and one
    // whose such miss made a system takes it: no earlier system of the
    // block can match, being made by an earlier miss. Only when that miss
    // itself took another's system (matching is not transitive), or for a
    // bad mapping, are the block's new systems looked up in order. The new
    // systems then join their shards, each shard on one thread.
    std::vector<PerThread<MappingCounts>> counts(threads.Count());
    std::vector<TriangleCandidate> block;
    std::vector<uint8_t> missShard;
    std::vector<int> systemOf, created; // of the misses: created is -1 unless it made the system
    for (int start = 0, size = kFirstMappingBlock; start < world.NumTriangles;
         start += size, size = std::min(2 * size, kMappingBlock)) {
        int count = std::min(size, world.NumTriangles - start);
        block.resize(count);
        missShard.resize(count);
        systemOf.resize(count);
        created.resize(count);
        ParallelFor(count, threads, [&](int i, int thread) {
            block[i] = SolveMapping(world, world.Triangles[start + i]);
            const TextureSystem& candidate = block[i].System;
            counts[thread].value.degenerate += block[i].Degenerate;
            counts[thread].value.nonOrthogonal += block[i].NonOrthogonal;
            int s = ShardOf(candidate, shards);
            int found = shard[s].systems.Find(
                candidate, FirstBadMatch(firstBad, candidate),
                [&](int k) { return SameTextureSystem(world.TextureSystems[k], candidate); });
            if (found >= 0)
                world.Triangles[start + i].texture_system = found;
            missShard[i] = found >= 0 ? kNoShard : uint8_t(s);
        });
        ParallelFor(shards, threads, [&](int s, int) {
            TextureShard& own = shard[s];
            own.misses.Clear();
            own.firstMiss.clear();
            own.next = 0;
            for (int i = 0; i < count; i++) {
                if (missShard[i] != s)
                    continue;
                const TextureSystem& candidate = block[i].System;
                own.firstMiss.push_back(
                    candidate.bad ? kLookUpInOrder : own.misses.Find(candidate, -1, i, [&](int j) {
                        return SameTextureSystem(block[j].System, candidate);
                    }));
                own.misses.Add(candidate, i);
            }
        });
        blockBad.clear();
        for (int i = 0; i < count; i++) {
            if (missShard[i] == kNoShard)
                continue;
            TextureShard& own = shard[missShard[i]];
            int first = own.firstMiss[own.next++];
            int system = -1;
            if (first >= 0 && created[first] >= 0) {
                system = created[first];
            } else if (first != -1) {
                const TextureSystem& candidate = block[i].System;
                int found =
                    own.misses.Find(candidate, FirstBadMatch(blockBad, candidate), i, [&](int j) {
                        return created[j] >= 0 && SameTextureSystem(block[j].System, candidate);
                    });
                system = found >= 0 ? created[found] : -1;
            }
            created[i] = -1;
            if (system < 0) {
                const TextureSystem& candidate = block[i].System;
                system = created[i] = AppendTextureSystem(world, candidate);
                if (candidate.bad) {
                    firstBad.emplace(candidate.texture, system);
                    blockBad.emplace(candidate.texture, i);
                }
            }
            systemOf[i] = system;
        }
        ParallelFor(shards, threads, [&](int s, int) {
            for (int i = 0; i < count; i++) {
                if (missShard[i] != s)
                    continue;
                world.Triangles[start + i].texture_system = systemOf[i];
                if (created[i] >= 0)
                    shard[s].systems.Add(block[i].System, created[i]);
            }
        });
    }
    TextureStatistics stats;
    for (const PerThread<MappingCounts>& each : counts) {
        stats.degenerate += each.value.degenerate;
        stats.nonOrthogonal += each.value.nonOrthogonal;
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
