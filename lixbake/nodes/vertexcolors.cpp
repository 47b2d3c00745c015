#include "vertexcolors.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

#include "blocks.h"
#include "exactsum.h"
#include "lightmap.h"
#include "nodelists.h"
#include "weld.h"

namespace {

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

// A run of up to kSamplesPerRun consecutive static samples of a face: the
// box around their positions and the sum of their colours. Lixels come row
// by row, so a run's samples lie close together.
constexpr int kSamplesPerRun = 16;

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
constexpr double kNearnessMargin = 1e-5;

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
    if (farthest2 < r2 * (1 - kNearnessMargin))
        return Nearness::All;
    if (nearest2 > r2 * (1 + kNearnessMargin))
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

// The run over samples (at most kSamplesPerRun of them), and their bound.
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
    for (size_t first = 0; first < samples.size(); first += kSamplesPerRun, r++) {
        size_t count = std::min<size_t>(kSamplesPerRun, samples.size() - first);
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
        links.runFirst[f + 1] = (count + kSamplesPerRun - 1) / kSamplesPerRun;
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
    double nearLimit = SquaredLimit(kNearColorDistance);
    struct DimmerSums {
        int dimmer;
        int listed;
        ColorSums sums;
    };
    std::vector<DimmerSums> dimmers;
};

void AddToFaceSet(ColorScratch& s, int face)
{
    if (s.inSet[face] == s.stamp || int(s.set.size()) >= kMaxColorFaces)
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
        if (s.traversed[f] == s.stamp || int(s.set.size()) >= kMaxColorFaces)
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
             r++, first += kSamplesPerRun) {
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
        SumRunsNearerThan(world, links, s.set, position, kNearColorDistance, s.nearLimit, sums);
    } else {
        for (int f : s.set)
            sums.AddNearerThan(StaticSamples(world, world.Faces[f]), position, s.nearLimit);
    }
    unsigned char bytes[3];
    ColorToBytes(sums.Average(), world.Settings.LightMultiplier, bytes);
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
                ColorToBytes(sums->sums.Average(), world.Settings.LightMultiplier, bytes);
                WriteNodeColor(links.loops[f], node, face.DimmerColors, j * face.nverts * 3, bytes);
            }
            j++;
        }
    }
}

} // namespace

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
    std::vector<PerThread<ColorScratch>> scratch(world.Threads.Count());
    ParallelFor(world.nWorldNodes, world.Threads, [&](int node, int thread) {
        ColorScratch& s = scratch[thread].value;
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
