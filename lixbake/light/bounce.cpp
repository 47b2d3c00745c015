#include "bounce.h"

#include <algorithm>
#include <cmath>

#include "extralight.h"
#include "layout.h"
#include "light.h"
#include "phasetimer.h"
#include "shadow.h"
#include "sun.h"
#include "workpool.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// A patch whose light could give no point of a receiver this share of one
// step of a stored byte is left out of its gathering...
constexpr double kCutoffShareOfStep = 1.0;
// ...but a face gathering for its lixels takes a node of the tree none of
// whose patches could give it that as one cluster, when the node is no
// larger than this many times its distance from the face; other nodes it
// opens, and the weaker patches of the leaves it reaches it takes alone.
// The light of every patch is then kept, alone or within a cluster,
// whatever face receives it, so neighbouring faces sum nearly the same
// light where they meet; left out per face, it shows as steps in
// brightness along their edges.
constexpr double kClusterSizeOfReach = 2.0;
constexpr int kTreeStack = 128;
// A patch gathering for the next pass passes its light on to every lixel
// that sees it, so it leaves out only patches ten times weaker.
constexpr double kPatchCutoffShare = 0.1;
// World size of the cells of a plane in which patches are merged.
constexpr double kPatchSize = kPatchLixels * 16.0;
// Of a patch's lixels, every this many-th each way is lit for its light.
constexpr int kEmissionStride = 2;
// A block's shadow rays try first the faces that stopped this many of its
// latest rays: rays toward neighbouring patches or clusters are mostly
// stopped by the same few walls.
constexpr int kRecentBlockers = 2;

// Area of a face's loop.
double LoopArea(const SceneFace& face)
{
    Vec3 sum;
    size_t count = face.Points.size();
    for (size_t i = 0; i < count; i++)
        sum = sum + Cross(face.Points[i], face.Points[(i + 1) % count]);
    return sum.Len() / 2;
}

double LargestComponent(const Vec3& v)
{
    return std::fmax(std::fmax(v.x(), v.y()), v.z());
}

// Adds color to group's emission in emissions, keeping them by group.
void AddEmission(std::vector<PatchEmission>& emissions, int group, const Vec3& color)
{
    auto at = std::lower_bound(emissions.begin(), emissions.end(), group,
                               [](const PatchEmission& e, int g) { return e.Group < g; });
    if (at != emissions.end() && at->Group == group)
        at->Color = at->Color + color;
    else
        emissions.insert(at, PatchEmission{group, color});
}

// The patches of face f, each with the reflected share of the direct light
// of every group that lit it.
std::vector<BouncePatch> FacePatches(const LightScene& scene, int f, float reflectance)
{
    const SceneFace& face = scene.Faces[f];
    int line = 0;
    if (face.texture_system == 0 || face.lightmapvalue == 0 ||
        FaceLoopFault(static_cast<int>(face.Uvs.size()), line))
        return {};
    LightMap working = LayoutFace(scene, face);
    if (working.NumSamples == 0)
        return {};
    int block = kPatchLixels * scene.Settings->Oversampling;
    int blocksU = (working.SamplesU + block - 1) / block;
    int blocksV = (working.SamplesV + block - 1) / block;
    std::vector<int> count(size_t(blocksU) * blocksV, 0);
    std::vector<double> sum(size_t(blocksU) * blocksV * 3, 0.0);
    std::vector<int> blockOf(working.Lixels.size(), -1);
    int total = 0;
    for (int r = 0; r < working.SamplesV; r++) {
        for (int k = 0; k < working.SamplesU; k++) {
            size_t i = size_t(r) * working.SamplesU + k;
            const Lixel& lixel = working.Lixels[i];
            if (lixel.Coverage == Outside)
                continue;
            int b = (r / block) * blocksU + k / block;
            blockOf[i] = b;
            count[b]++;
            for (int a = 0; a < 3; a++)
                sum[size_t(b) * 3 + a] += lixel.Position[a];
            total++;
        }
    }
    if (total == 0)
        return {};
    double area = LoopArea(face);
    std::vector<int> patchOf(count.size(), -1);
    std::vector<BouncePatch> patches;
    for (size_t b = 0; b < count.size(); b++) {
        if (count[b] == 0)
            continue;
        BouncePatch patch;
        patch.Face = f;
        patch.plane = face.plane;
        patch.Position =
            Vec3(sum[b * 3] / count[b], sum[b * 3 + 1] / count[b], sum[b * 3 + 2] / count[b]);
        patch.Normal = face.Normal;
        patch.Area = static_cast<float>(area * count[b] / total);
        patchOf[b] = static_cast<int>(patches.size());
        patches.push_back(patch);
    }
    // The lixels whose direct light stands for their patch's: every
    // kEmissionStride-th each way from the block's corner, or the block's
    // first lixel when none of those is lit.
    int stride = kEmissionStride * scene.Settings->Oversampling;
    LightMap sampled = CopyGrid(working);
    std::vector<int> sampledPatch;
    std::vector<int> samples(count.size(), 0);
    for (int pass = 0; pass < 2; pass++) {
        for (int r = 0; r < working.SamplesV; r++) {
            for (int k = 0; k < working.SamplesU; k++) {
                size_t i = size_t(r) * working.SamplesU + k;
                int b = blockOf[i];
                if (b < 0)
                    continue;
                bool onStride = (r % block) % stride == 0 && (k % block) % stride == 0;
                if (pass == 0 ? !onStride : samples[b] > 0)
                    continue;
                samples[b]++;
                sampled.Lixels.push_back(working.Lixels[i]);
                sampled.Lixels.back().Color = Vec3();
                sampledPatch.push_back(patchOf[b]);
            }
        }
    }
    std::vector<int> sunGroups = SunGroupsFacing(scene, face);
    int last = std::max(LastGroupReaching(scene, face), sunGroups.empty() ? -1 : sunGroups.back());
    std::vector<double> light(patches.size() * 3);
    for (int group = -1; group <= last; group++) {
        bool sun = std::binary_search(sunGroups.begin(), sunGroups.end(), group);
        if (group >= 0 && !sun && !GroupReaches(scene, face, group))
            continue;
        LightMap target = CopyGrid(sampled);
        target.Lixels = sampled.Lixels;
        // Collapsed edges are reported by the face's own lighting, not here.
        CollapsedEdges collapsed;
        long long rays = 0;
        bool lit = LightGroup(target, scene, f, group, collapsed);
        if (sun && LightSuns(target, scene, f, group, collapsed, rays))
            lit = true;
        if (!lit)
            continue;
        std::fill(light.begin(), light.end(), 0.0);
        for (size_t i = 0; i < target.Lixels.size(); i++) {
            int p = sampledPatch[i];
            for (int a = 0; a < 3; a++)
                light[size_t(p) * 3 + a] += target.Lixels[i].Color[a];
        }
        for (size_t b = 0; b < count.size(); b++) {
            int p = patchOf[b];
            if (p < 0)
                continue;
            double scale = double(reflectance) / samples[b];
            Vec3 color(light[size_t(p) * 3] * scale, light[size_t(p) * 3 + 1] * scale,
                       light[size_t(p) * 3 + 2] * scale);
            if (LargestComponent(color) > 0)
                patches[p].Emissions.push_back({group, color});
        }
    }
    return patches;
}

// Where a patch lies for merging: its plane, the side it faces, and the
// cell of a grid of patch-sized squares on the plane (seen along the axis
// nearest its normal) that holds its middle.
struct PatchCell {
    int plane;
    int front;
    long long a, b;
    bool operator<(const PatchCell& o) const
    {
        if (plane != o.plane)
            return plane < o.plane;
        if (front != o.front)
            return front < o.front;
        return a != o.a ? a < o.a : b < o.b;
    }
    bool operator==(const PatchCell& o) const
    {
        return plane == o.plane && front == o.front && a == o.a && b == o.b;
    }
};

PatchCell CellOf(const BouncePatch& patch)
{
    const Vec3& n = patch.Normal;
    int axis = 0;
    for (int i = 1; i < 3; i++)
        if (std::fabs(n[i]) > std::fabs(n[axis]))
            axis = i;
    int first = axis == 0 ? 1 : 0, second = axis == 2 ? 1 : 2;
    return {patch.plane, n[axis] > 0 ? 1 : 0,
            static_cast<long long>(std::floor(patch.Position[first] / kPatchSize)),
            static_cast<long long>(std::floor(patch.Position[second] / kPatchSize))};
}

// The faces' patches, those of neighbouring faces on one plane that share
// a cell merged into one: small faces would otherwise each be a patch of
// their own, and every lixel gathers from every patch. A merged patch lies
// at its parts' middle, weighted by area, and sends their light over its
// whole area.
std::vector<BouncePatch> MergePatches(std::vector<std::vector<BouncePatch>>& perFace)
{
    std::vector<std::pair<PatchCell, BouncePatch*>> cells;
    for (auto& patches : perFace)
        for (BouncePatch& patch : patches)
            cells.push_back({CellOf(patch), &patch});
    std::stable_sort(
        cells.begin(), cells.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    std::vector<BouncePatch> merged;
    for (size_t i = 0; i < cells.size();) {
        size_t end = i;
        double area = 0, position[3] = {0, 0, 0};
        while (end < cells.size() && cells[end].first == cells[i].first) {
            const BouncePatch& part = *cells[end].second;
            area += part.Area;
            for (int a = 0; a < 3; a++)
                position[a] += double(part.Position[a]) * part.Area;
            end++;
        }
        BouncePatch patch = *cells[i].second;
        patch.Emissions.clear();
        patch.Area = static_cast<float>(area);
        if (area > 0)
            patch.Position = Vec3(position[0] / area, position[1] / area, position[2] / area);
        for (size_t j = i; j < end; j++) {
            const BouncePatch& part = *cells[j].second;
            for (const PatchEmission& e : part.Emissions)
                AddEmission(
                    patch.Emissions, e.Group, area > 0 ? e.Color * (part.Area / area) : Vec3());
        }
        merged.push_back(std::move(patch));
        i = end;
    }
    return merged;
}

// The length of the box's diagonal.
double NodeSize(const RayNode& node)
{
    double sum = 0;
    for (int a = 0; a < 3; a++)
        sum += double(node.Max[a] - node.Min[a]) * (node.Max[a] - node.Min[a]);
    return std::sqrt(sum);
}

// Each patch's Power from emissions (one list per patch; none for the
// patches' own), and the tree's node powers: the largest below each node.
void SetPowers(BounceField& field, const std::vector<std::vector<PatchEmission>>& emissions)
{
    for (size_t p = 0; p < field.Patches.size(); p++) {
        double largest = 0;
        for (const PatchEmission& e : emissions.empty() ? field.Patches[p].Emissions : emissions[p])
            largest = std::fmax(largest, LargestComponent(e.Color));
        field.Patches[p].Power = static_cast<float>(largest * field.Patches[p].Area);
    }
    field.NodePower.assign(field.Tree.Nodes.size(), 0.0f);
    field.NodeSizes.resize(field.Tree.Nodes.size());
    for (size_t n = 0; n < field.Tree.Nodes.size(); n++)
        field.NodeSizes[n] = NodeSize(field.Tree.Nodes[n]);
    // Children follow their parents in the node array.
    for (size_t n = field.Tree.Nodes.size(); n-- > 0;) {
        const RayNode& node = field.Tree.Nodes[n];
        float power = 0;
        if (node.Count > 0) {
            for (int i = node.First; i < node.First + node.Count; i++)
                power = std::max(power, field.Patches[field.Tree.Items[i]].Power);
        } else {
            power = std::max(field.NodePower[node.First], field.NodePower[node.First + 1]);
        }
        field.NodePower[n] = power;
    }
}

// Adds toward to group's emission in emissions, keeping them by group.
void AddClusterEmission(std::vector<ClusterEmission>& emissions, int group, const Vec3* toward)
{
    auto at = std::lower_bound(emissions.begin(), emissions.end(), group,
                               [](const ClusterEmission& e, int g) { return e.Group < g; });
    if (at == emissions.end() || at->Group != group)
        at = emissions.insert(at, ClusterEmission{group, {}});
    for (int k = 0; k < 6; k++)
        at->Toward[k] = at->Toward[k] + toward[k];
}

// A cluster being summed: its parts' power-weighted middle so far.
struct ClusterSum {
    BounceCluster Cluster;
    double Middle[3] = {0, 0, 0};
    bool Empty = true;
};

// Adds a part's plane, area, power and middle to the sum.
void AddPart(ClusterSum& sum, int plane, float area, float power, const Vec3& position)
{
    sum.Cluster.plane = sum.Empty || sum.Cluster.plane == plane ? plane : -1;
    sum.Empty = false;
    sum.Cluster.Area += area;
    sum.Cluster.Power += power;
    for (int a = 0; a < 3; a++)
        sum.Middle[a] += double(power) * position[a];
}

void AddPatch(ClusterSum& sum, const BouncePatch& patch)
{
    AddPart(sum, patch.plane, patch.Area, patch.Power, patch.Position);
    for (const PatchEmission& e : patch.Emissions) {
        Vec3 toward[6];
        for (int a = 0; a < 3; a++) {
            double along = patch.Normal[a] * patch.Area;
            toward[a * 2] = e.Color * std::fmax(along, 0.0);
            toward[a * 2 + 1] = e.Color * std::fmax(-along, 0.0);
        }
        AddClusterEmission(sum.Cluster.Emissions, e.Group, toward);
    }
}

void AddCluster(ClusterSum& sum, const BounceCluster& part)
{
    AddPart(sum, part.plane, part.Area, part.Power, part.Position);
    for (const ClusterEmission& e : part.Emissions)
        AddClusterEmission(sum.Cluster.Emissions, e.Group, e.Toward);
}

// The summed cluster, at centre when its parts send no light.
BounceCluster FinishCluster(ClusterSum& sum, const Vec3& centre)
{
    BounceCluster& cluster = sum.Cluster;
    for (const ClusterEmission& e : cluster.Emissions)
        for (int k = 0; k < 6; k++)
            if (LargestComponent(e.Toward[k]) > 0)
                cluster.Facing |= 1 << k;
    double power = cluster.Power;
    cluster.Position =
        power > 0 ? Vec3(sum.Middle[0] / power, sum.Middle[1] / power, sum.Middle[2] / power)
                  : centre;
    return std::move(cluster);
}

// The clusters of every node of the tree from the patches' emissions.
void BuildClusters(BounceField& field)
{
    const BoxTree& tree = field.Tree;
    size_t nodes = tree.Nodes.size();
    field.Clusters.assign(nodes, BounceCluster());
    // Children follow their parents in the node array.
    for (size_t n = nodes; n-- > 0;) {
        const RayNode& node = tree.Nodes[n];
        ClusterSum sum;
        if (node.Count > 0) {
            for (int i = node.First; i < node.First + node.Count; i++)
                AddPatch(sum, field.Patches[tree.Items[i]]);
        } else {
            for (int c = node.First; c < node.First + 2; c++)
                AddCluster(sum, field.Clusters[c]);
        }
        Vec3 centre((double(node.Min[0]) + node.Max[0]) / 2,
                    (double(node.Min[1]) + node.Max[1]) / 2,
                    (double(node.Min[2]) + node.Max[2]) / 2);
        field.Clusters[n] = FinishCluster(sum, centre);
    }
}

// The most light a source of power at distance (less the reach of the
// receiver) can give a point: 0 marks "could be any amount".
bool BelowCutoff(double power, double distance, double cutoff)
{
    if (distance <= 0)
        return false;
    return power / (kPi * distance * distance) < cutoff;
}

double BoxDistance(const RayNode& node, const Vec3& point)
{
    double sum = 0;
    for (int a = 0; a < 3; a++) {
        double d = std::fmax(std::fmax(node.Min[a] - point[a], point[a] - node.Max[a]), 0.0);
        sum += d * d;
    }
    return std::sqrt(sum);
}

// A receiver of bounced light: a face (its box's sphere) or a patch.
struct Receiver {
    Vec3 Centre;
    double Radius = 0;
    Vec3 Normal; // of its plane, facing out of its front
    double Dist = 0;
    int plane = -1;
    // Every point gathers with the plane's normal (no interpolated normals),
    // which bounds the cosines by the heights of patch and receiver above
    // each other's planes.
    bool Flat = false;
    double Cutoff = 0; // what a patch must be able to give it
};

// The most a patch of power at distance (from the receiver's reach) can
// give a point of a flat receiver: the cosines at both ends are the
// patch's height above the receiver's plane and the receiver's highest
// point above the patch's plane, over the distance.
double FlatShare(const Receiver& receiver, const BouncePatch& patch, double distance)
{
    double height = Dot(receiver.Normal, patch.Position) - receiver.Dist;
    double reach = Dot(patch.Normal, receiver.Centre - patch.Position) + receiver.Radius;
    return std::fmin(1.0, height * reach / (distance * distance));
}

// True when a patch of the node facing one of the directions of facing
// (bits as ClusterEmission's Toward) may face a point of the receiver.
bool MayFace(const Receiver& receiver, const RayNode& node, int facing)
{
    for (int a = 0; a < 3; a++) {
        if ((facing & (1 << (a * 2))) && receiver.Centre[a] + receiver.Radius > node.Min[a])
            return true;
        if ((facing & (2 << (a * 2))) && receiver.Centre[a] - receiver.Radius < node.Max[a])
            return true;
    }
    return false;
}


// The most height above the receiver's plane of any corner of the box.
double HighestAbove(const Receiver& receiver, const RayNode& node)
{
    double height = -receiver.Dist;
    for (int a = 0; a < 3; a++)
        height += receiver.Normal[a] * (receiver.Normal[a] > 0 ? node.Max[a] : node.Min[a]);
    return height;
}

// The patches that may give some point of the receiver more than the
// cutoff and lie in front of it, with it in front of them; in tree order.
// With clusters, no patch is left out for the cutoff: a node none of
// whose patches could give the receiver the cutoff, no larger than
// kClusterSizeOfReach times its distance, goes there instead (in tree
// order), and the nodes wholly behind the receiver's plane or facing
// away from it are passed over.
std::vector<int> Candidates(const BounceField& field, const Receiver& receiver,
                            std::vector<int>* clusters = nullptr)
{
    std::vector<int> found;
    const BoxTree& tree = field.Tree;
    if (tree.Nodes.empty())
        return found;
    int stack[kTreeStack];
    int top = 0;
    stack[top++] = 0;
    while (top > 0) {
        int n = stack[--top];
        const RayNode& node = tree.Nodes[n];
        if (clusters && (field.NodePower[n] <= 0 || HighestAbove(receiver, node) <= 0 ||
                         !MayFace(receiver, node, field.Clusters[n].Facing)))
            continue;
        double reach = BoxDistance(node, receiver.Centre) - receiver.Radius;
        if (clusters) {
            if (reach > 0 && field.NodeSizes[n] < kClusterSizeOfReach * reach &&
                BelowCutoff(field.NodePower[n], reach, receiver.Cutoff)) {
                clusters->push_back(n);
                continue;
            }
        } else if (BelowCutoff(field.NodePower[n], reach, receiver.Cutoff)) {
            continue;
        }
        if (node.Count == 0) {
            stack[top++] = node.First + 1;
            stack[top++] = node.First;
            continue;
        }
        for (int i = node.First; i < node.First + node.Count; i++) {
            int p = tree.Items[i];
            const BouncePatch& patch = field.Patches[p];
            if (patch.Power <= 0 || patch.plane == receiver.plane)
                continue;
            if (Dot(receiver.Normal, patch.Position) - receiver.Dist <= 0)
                continue;
            if (Dot(patch.Normal, receiver.Centre - patch.Position) <= -receiver.Radius)
                continue;
            double distance = Distance(patch.Position, receiver.Centre) - receiver.Radius;
            double power = patch.Power;
            if (receiver.Flat && distance > 0)
                power *= FlatShare(receiver, patch, distance);
            if (!clusters && BelowCutoff(power, distance, receiver.Cutoff))
                continue;
            found.push_back(p);
        }
    }
    return found;
}

// The share of a patch's radiosity that reaches a point with normal (the
// form factor of a small disc), with the unit direction and distance to
// the patch; 0 when either faces away.
double FormFactor(const Vec3& point, const Vec3& normal, const BouncePatch& patch, Vec3& direction,
                  float& distance)
{
    Vec3 to = patch.Position - point;
    double d2 = Dot(to, to);
    if (d2 <= 0)
        return 0;
    distance = static_cast<float>(std::sqrt(d2));
    direction = to / distance;
    double cosR = Dot(normal, direction);
    double cosP = -Dot(patch.Normal, direction);
    if (cosR <= 0 || cosP <= 0)
        return 0;
    return cosR * cosP * patch.Area / (kPi * d2 + patch.Area);
}

// True when the point sees a patch (or cluster) on plane to, -1 for
// several: no face stops the ray between them. hint is the face that
// stopped a neighbouring ray, tried first, and is left holding this ray's.
bool SeesPatch(const LightScene& scene, const Vec3& point, int plane, int to, const Vec3& direction,
               float distance, int& hint, std::span<const int> others = {})
{
    return !LevelRayStopped(
        scene.Extras->Rays, scene, point, direction, distance, plane, to, hint, others);
}

// The light of the previous pass that reaches patch j, reflected.
std::vector<PatchEmission> BouncePatchOnce(const LightScene& scene, const BounceField& field,
                                           const std::vector<std::vector<PatchEmission>>& previous,
                                           int j, long long& rays)
{
    const BouncePatch& patch = field.Patches[j];
    Receiver receiver;
    receiver.Centre = patch.Position;
    receiver.Normal = patch.Normal;
    receiver.Dist = Dot(patch.Normal, patch.Position);
    receiver.plane = patch.plane;
    receiver.Flat = true;
    receiver.Cutoff = field.Cutoff * kPatchCutoffShare;
    std::vector<PatchEmission> gathered;
    int hint = -1;
    for (int i : Candidates(field, receiver)) {
        Vec3 direction;
        float distance = 0;
        double share =
            FormFactor(patch.Position, patch.Normal, field.Patches[i], direction, distance);
        if (share <= 0)
            continue;
        rays++;
        if (!SeesPatch(scene, patch.Position, patch.plane, field.Patches[i].plane, direction,
                       distance, hint))
            continue;
        for (const PatchEmission& e : previous[i])
            AddEmission(gathered, e.Group, e.Color * (share * field.Reflectance));
    }
    return gathered;
}

// The sources of the face's candidates, group by group (bounce.Groups and
// the rest of what GatherBounce reads), each group's in candidate order:
// counted per group (groups run from -1 to groups - 2), then placed.
void SortSources(const BounceField& field, int groups, FaceBounce& bounce)
{
    std::vector<int> sources(groups + 1, 0), clusters(groups + 1, 0);
    for (int p : bounce.Patches)
        for (const PatchEmission& e : field.Patches[p].Emissions)
            sources[e.Group + 2]++;
    for (int c : bounce.Clusters)
        for (const ClusterEmission& e : field.Clusters[c].Emissions)
            clusters[e.Group + 2]++;
    for (int g = 0; g < groups; g++)
        if (sources[g + 1] > 0 || clusters[g + 1] > 0)
            bounce.Groups.push_back(g - 1);
    // From counts to where each group's run begins: group g's at g + 1.
    for (int g = 0; g < groups; g++) {
        sources[g + 1] += sources[g];
        clusters[g + 1] += clusters[g];
    }
    for (int group : bounce.Groups) {
        bounce.SourcesFrom.push_back(sources[group + 1]);
        bounce.ClustersFrom.push_back(clusters[group + 1]);
    }
    bounce.SourcesFrom.push_back(sources[groups]);
    bounce.ClustersFrom.push_back(clusters[groups]);
    bounce.Sources.resize(sources[groups]);
    bounce.ClusterSources.resize(clusters[groups]);
    for (size_t i = 0; i < bounce.Patches.size(); i++) {
        const BouncePatch& patch = field.Patches[bounce.Patches[i]];
        for (const PatchEmission& e : patch.Emissions) {
            GatherSource& source = bounce.Sources[sources[e.Group + 1]++];
            for (int a = 0; a < 3; a++) {
                source.Position[a] = patch.Position[a];
                source.Normal[a] = patch.Normal[a];
                source.Color[a] = e.Color[a];
            }
            source.Area = patch.Area;
            source.Candidate = static_cast<int>(i);
        }
    }
    size_t patches = bounce.Patches.size();
    for (size_t i = 0; i < bounce.Clusters.size(); i++) {
        const BounceCluster& node = field.Clusters[bounce.Clusters[i]];
        for (const ClusterEmission& e : node.Emissions) {
            GatherCluster& cluster = bounce.ClusterSources[clusters[e.Group + 1]++];
            for (int a = 0; a < 3; a++)
                cluster.Position[a] = node.Position[a];
            cluster.Area = node.Area;
            for (int k = 0; k < 6; k++)
                for (int c = 0; c < 3; c++)
                    cluster.Toward[k][c] = e.Toward[k][c];
            cluster.Candidate = static_cast<int>(patches + i);
        }
    }
}

} // namespace

void BuildBounce(LightScene& scene, const WorkerContext& threads)
{
    BounceField& field = scene.Extras->Bounce;
    field.Passes = scene.Settings->Extras.BouncePasses;
    if (field.Passes <= 0)
        return;
    field.Reflectance = scene.Settings->Extras.Reflectance;
    field.Cutoff = static_cast<float>(kCutoffShareOfStep / scene.Settings->LightMultiplier);
    int faces = static_cast<int>(scene.Faces.size());
    std::vector<std::vector<BouncePatch>> perFace(faces);
    // The tree the face's shadow rays toward the patches walk is built on
    // one thread while the others make the patches, which do not walk it.
    LevelRays& rays = scene.Extras->Rays;
    ParallelFor(faces + 1, threads, [&](int i, int) {
        if (i == 0)
            BuildStopTree(rays, scene);
        else
            perFace[i - 1] = FacePatches(scene, i - 1, field.Reflectance);
    });
    PhaseMark("bounce patches");
    field.Patches = MergePatches(perFace);
    PhaseMark("bounce patches merged");
    std::vector<ItemBox> boxes(field.Patches.size());
    for (size_t p = 0; p < field.Patches.size(); p++)
        boxes[p] = {field.Patches[p].Position, Vec3()};
    field.Tree = BuildBoxTree(boxes, 0.0f);
    int count = static_cast<int>(field.Patches.size());
    std::vector<std::vector<PatchEmission>> previous;
    if (field.Passes > 1) {
        previous.resize(count);
        for (int p = 0; p < count; p++)
            previous[p] = field.Patches[p].Emissions;
    }
    for (int pass = 2; pass <= field.Passes; pass++) {
        SetPowers(field, previous);
        std::vector<std::vector<PatchEmission>> next(count);
        std::vector<long long> rays(count, 0);
        ParallelFor(count, threads, [&](int j, int) {
            next[j] = BouncePatchOnce(scene, field, previous, j, rays[j]);
        });
        for (int p = 0; p < count; p++) {
            field.PassRays += rays[p];
            for (const PatchEmission& e : next[p])
                AddEmission(field.Patches[p].Emissions, e.Group, e.Color);
        }
        previous = std::move(next);
    }
    PhaseMark("bounce passes");
    SetPowers(field, {});
    BuildClusters(field);
    PhaseMark("bounce clusters");
}

FaceBounce PrepareFaceBounce(const LightScene& scene, int f, const LightMap& map, long long& rays)
{
    const BounceField& field = scene.Extras->Bounce;
    const SceneFace& face = scene.Faces[f];
    FaceBounce bounce;
    Receiver receiver;
    receiver.Centre = face.Centre;
    receiver.Radius = face.HalfSize.Len();
    receiver.Normal = face.Normal;
    receiver.Dist = face.Dist;
    receiver.plane = face.plane;
    receiver.Flat = !scene.Settings->InterpolateNormals;
    receiver.Cutoff = field.Cutoff;
    bounce.Patches = Candidates(field, receiver, &bounce.Clusters);
    SortSources(field, scene.NumDimmers + 1, bounce);
    bounce.Block = kVisibilityLixels * scene.Settings->Oversampling;
    bounce.BlocksU = (map.SamplesU + bounce.Block - 1) / bounce.Block;
    bounce.BlocksV = (map.SamplesV + bounce.Block - 1) / bounce.Block;
    size_t patches = bounce.Patches.size();
    size_t candidates = patches + bounce.Clusters.size();
    bounce.Sees.assign(size_t(bounce.BlocksU) * bounce.BlocksV * candidates, 1);
    if (candidates == 0 || face.rcv_shadows == 0)
        return bounce;
    // The block's lixel nearest its middle casts the block's rays.
    size_t blocks = size_t(bounce.BlocksU) * bounce.BlocksV;
    std::vector<const Lixel*> casters(blocks, nullptr);
    for (int bv = 0; bv < bounce.BlocksV; bv++) {
        for (int bu = 0; bu < bounce.BlocksU; bu++) {
            double middleU = bu * bounce.Block + (bounce.Block - 1) / 2.0;
            double middleV = bv * bounce.Block + (bounce.Block - 1) / 2.0;
            const Lixel*& caster = casters[size_t(bv) * bounce.BlocksU + bu];
            double best = 0;
            for (int r = bv * bounce.Block; r < std::min(map.SamplesV, (bv + 1) * bounce.Block);
                 r++) {
                for (int k = bu * bounce.Block; k < std::min(map.SamplesU, (bu + 1) * bounce.Block);
                     k++) {
                    const Lixel& lixel = map.Lixels[size_t(r) * map.SamplesU + k];
                    if (lixel.Coverage == Outside)
                        continue;
                    double d = (k - middleU) * (k - middleU) + (r - middleV) * (r - middleV);
                    if (!caster || d < best) {
                        caster = &lixel;
                        best = d;
                    }
                }
            }
        }
    }
    // Candidate by candidate, the rays of every block toward it in turn:
    // neighbouring rays walk the same boxes and are mostly stopped by the
    // same face, which each tries first.
    std::vector<int> above(bounce.BlocksU);
    // Per block, the faces that stopped its last rays, the latest first,
    // after the one that stopped the ray of the block above.
    std::vector<int> tried(blocks * (kRecentBlockers + 1), -1);
    for (size_t i = 0; i < candidates; i++) {
        int hint = -1;
        std::fill(above.begin(), above.end(), -1);
        for (size_t b = 0; b < blocks; b++) {
            int& up = above[b % bounce.BlocksU];
            const Lixel* caster = casters[b];
            if (!caster)
                continue;
            char& sees = bounce.Sees[b * candidates + i];
            Vec3 direction;
            float distance = 0;
            int plane = 0;
            if (i < patches) {
                const BouncePatch& patch = field.Patches[bounce.Patches[i]];
                plane = patch.plane;
                if (FormFactor(caster->Position, caster->Normal, patch, direction, distance) <= 0) {
                    sees = 0;
                    continue;
                }
            } else {
                const BounceCluster& cluster = field.Clusters[bounce.Clusters[i - patches]];
                plane = cluster.plane;
                Vec3 to = cluster.Position - caster->Position;
                distance = static_cast<float>(to.Len());
                if (distance <= 0 || Dot(caster->Normal, to) <= 0) {
                    sees = 0;
                    continue;
                }
                direction = to / distance;
            }
            rays++;
            std::span<int> others(tried.data() + b * (kRecentBlockers + 1), kRecentBlockers + 1);
            others[0] = up;
            sees = SeesPatch(scene, caster->Position, face.plane, plane, direction, distance, hint,
                             others)
                       ? 1
                       : 0;
            up = hint;
            if (!sees) {
                // hint to the front of the block's latest blockers.
                std::span<int> recent = others.subspan(1);
                auto at = std::find(recent.begin(), recent.end(), hint);
                if (at == recent.end())
                    at = recent.end() - 1;
                std::copy_backward(recent.begin(), at, at + 1);
                recent[0] = hint;
            }
        }
    }
    return bounce;
}

bool BounceReaches(const FaceBounce& bounce, int group)
{
    return std::binary_search(bounce.Groups.begin(), bounce.Groups.end(), group);
}

namespace {

// The lixels of a block being gathered for, one array per component, so
// that each source is taken for all of them at once.
struct BlockLixels {
    std::vector<float> X, Y, Z, NX, NY, NZ; // position and normal
    std::vector<float> R, G, B;             // the light summed so far
    std::vector<Lixel*> Of;

    void Clear()
    {
        for (std::vector<float>* v : {&X, &Y, &Z, &NX, &NY, &NZ, &R, &G, &B})
            v->clear();
        Of.clear();
    }
    void Add(Lixel& lixel)
    {
        X.push_back(lixel.Position[0]);
        Y.push_back(lixel.Position[1]);
        Z.push_back(lixel.Position[2]);
        NX.push_back(lixel.Normal[0]);
        NY.push_back(lixel.Normal[1]);
        NZ.push_back(lixel.Normal[2]);
        R.push_back(0);
        G.push_back(0);
        B.push_back(0);
        Of.push_back(&lixel);
    }
};

// Calls add(x, y, z, nx, ny, nz, r, g, b) with the position, normal and
// sums of every lixel of block, in a loop the compiler can run on vectors.
template <typename Add>
void ForEachLixel(BlockLixels& block, Add add)
{
    size_t count = block.Of.size();
    const float* __restrict x = block.X.data();
    const float* __restrict y = block.Y.data();
    const float* __restrict z = block.Z.data();
    const float* __restrict nx = block.NX.data();
    const float* __restrict ny = block.NY.data();
    const float* __restrict nz = block.NZ.data();
    float* __restrict r = block.R.data();
    float* __restrict g = block.G.data();
    float* __restrict b = block.B.data();
    for (size_t i = 0; i < count; i++)
        add(x[i], y[i], z[i], nx[i], ny[i], nz[i], r[i], g[i], b[i]);
}

// Adds to the lixels' sums the light of a patch: the form factor of
// FormFactor without the direction (the cosines' product over the squared
// distance needs no square root), 0 where either faces away.
void AddSourceLight(const GatherSource& s, BlockLixels& block)
{
    ForEachLixel(block, [&](float x, float y, float z, float nx, float ny, float nz, float& r,
                            float& g, float& b) {
        float v0 = s.Position[0] - x, v1 = s.Position[1] - y, v2 = s.Position[2] - z;
        float d2 = v0 * v0 + v1 * v1 + v2 * v2;
        float cosR = nx * v0 + ny * v1 + nz * v2;
        float cosP = -(s.Normal[0] * v0 + s.Normal[1] * v1 + s.Normal[2] * v2);
        float share = cosR * cosP / d2 * s.Area / (float(kPi) * d2 + s.Area);
        // Without branches, so that the loop runs on vectors (the file is
        // built assuming no floating-point traps, which lets the compiler
        // work out both sides of a choice).
        bool away = (cosR <= 0) | (cosP <= 0) | (d2 <= 0);
        share = away ? 0.0f : share;
        r += s.Color[0] * share;
        g += s.Color[1] * share;
        b += s.Color[2] * share;
    });
}

// Adds to the lixels' sums the light of a cluster: the form factor of a
// small disc, the patches' cosines and areas within Toward, of the
// directions the patches face that face the point.
void AddClusterLight(const GatherCluster& s, BlockLixels& block)
{
    // Per axis, the emission of the patches facing the point when it lies
    // on the axis' low side of the cluster, and when on its high side.
    float low[3][3], high[3][3];
    for (int a = 0; a < 3; a++) {
        for (int c = 0; c < 3; c++) {
            low[a][c] = s.Toward[a * 2 + 1][c];
            high[a][c] = s.Toward[a * 2][c];
        }
    }
    ForEachLixel(block, [&](float x, float y, float z, float nx, float ny, float nz, float& r,
                            float& g, float& b) {
        float v0 = s.Position[0] - x, v1 = s.Position[1] - y, v2 = s.Position[2] - z;
        float d2 = v0 * v0 + v1 * v1 + v2 * v2;
        float cosR = nx * v0 + ny * v1 + nz * v2;
        float scale = cosR / d2 / (float(kPi) * d2 + s.Area);
        bool away = (cosR <= 0) | (d2 <= 0);
        scale = away ? 0.0f : scale;
        // Patches facing -v along an axis face the point.
        float along0 = std::fabs(v0) * scale, along1 = std::fabs(v1) * scale,
              along2 = std::fabs(v2) * scale;
        bool above0 = v0 < 0, above1 = v1 < 0, above2 = v2 < 0;
        float* sums[3] = {&r, &g, &b};
        for (int c = 0; c < 3; c++) {
            float sum = *sums[c];
            sum += (above0 ? high[0][c] : low[0][c]) * along0;
            sum += (above1 ? high[1][c] : low[1][c]) * along1;
            sum += (above2 ? high[2][c] : low[2][c]) * along2;
            *sums[c] = sum;
        }
    });
}

} // namespace

bool GatherBounce(LightMap& map, const FaceBounce& bounce, int group)
{
    auto at = std::lower_bound(bounce.Groups.begin(), bounce.Groups.end(), group);
    if (at == bounce.Groups.end() || *at != group)
        return false;
    size_t k = at - bounce.Groups.begin();
    std::span<const GatherSource> sources(bounce.Sources.data() + bounce.SourcesFrom[k],
                                          bounce.Sources.data() + bounce.SourcesFrom[k + 1]);
    std::span<const GatherCluster> clusters(
        bounce.ClusterSources.data() + bounce.ClustersFrom[k],
        bounce.ClusterSources.data() + bounce.ClustersFrom[k + 1]);
    size_t candidates = bounce.Patches.size() + bounce.Clusters.size();
    bool lit = false;
    std::vector<GatherSource> seen;
    std::vector<GatherCluster> seenClusters;
    BlockLixels lixels;
    for (int bv = 0; bv < bounce.BlocksV; bv++) {
        for (int bu = 0; bu < bounce.BlocksU; bu++) {
            const char* sees = bounce.Sees.data() + (size_t(bv) * bounce.BlocksU + bu) * candidates;
            seen.clear();
            for (const GatherSource& source : sources)
                if (sees[source.Candidate])
                    seen.push_back(source);
            seenClusters.clear();
            for (const GatherCluster& cluster : clusters)
                if (sees[cluster.Candidate])
                    seenClusters.push_back(cluster);
            if (seen.empty() && seenClusters.empty())
                continue;
            lixels.Clear();
            for (int r = bv * bounce.Block; r < std::min(map.SamplesV, (bv + 1) * bounce.Block);
                 r++) {
                for (int k = bu * bounce.Block; k < std::min(map.SamplesU, (bu + 1) * bounce.Block);
                     k++) {
                    Lixel& lixel = map.Lixels[size_t(r) * map.SamplesU + k];
                    if (lixel.Coverage != Outside)
                        lixels.Add(lixel);
                }
            }
            // Each lixel sums the patches and then the clusters in order.
            for (const GatherSource& source : seen)
                AddSourceLight(source, lixels);
            for (const GatherCluster& cluster : seenClusters)
                AddClusterLight(cluster, lixels);
            for (size_t i = 0; i < lixels.Of.size(); i++) {
                if (lixels.R[i] > 0 || lixels.G[i] > 0 || lixels.B[i] > 0) {
                    Lixel& lixel = *lixels.Of[i];
                    lixel.Color = lixel.Color + Vec3(lixels.R[i], lixels.G[i], lixels.B[i]);
                    lit = true;
                }
            }
        }
    }
    return lit;
}
