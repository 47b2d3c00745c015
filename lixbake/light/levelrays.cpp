#include "levelrays.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "lixassert.h"
#include "shadow.h"

namespace {

// Items a leaf holds at most.
constexpr int kLeafItems = 4;
// Faces are hit up to kEdgeMargin outside their edges; their boxes take
// that and some room for rounding.
constexpr float kFaceBoxMargin = 1.5f;

struct Builder {
    const std::vector<ItemBox>& Boxes;
    float Margin;
    BoxTree& Tree;
    std::vector<int> Scratch;

    void Bound(RayNode& node, int first, int count) const
    {
        for (int a = 0; a < 3; a++) {
            node.Min[a] = HUGE_VALF;
            node.Max[a] = -HUGE_VALF;
        }
        for (int i = first; i < first + count; i++) {
            const ItemBox& box = Boxes[Tree.Items[i]];
            for (int a = 0; a < 3; a++) {
                node.Min[a] = std::min(node.Min[a], box.Centre[a] - box.HalfSize[a] - Margin);
                node.Max[a] = std::max(node.Max[a], box.Centre[a] + box.HalfSize[a] + Margin);
            }
        }
    }

    // Fills node at index with items first .. first + count - 1, splitting
    // at the median of the centres along the widest axis of the box.
    void Build(int index, int first, int count, int depth)
    {
        Bound(Tree.Nodes[index], first, count);
        if (count <= kLeafItems) {
            Tree.Nodes[index].First = first;
            Tree.Nodes[index].Count = count;
            return;
        }
        LIX_ASSERT(depth < 2 * 30);
        const RayNode& node = Tree.Nodes[index];
        int axis = 0;
        for (int a = 1; a < 3; a++)
            if (node.Max[a] - node.Min[a] > node.Max[axis] - node.Min[axis])
                axis = a;
        int half = count / 2;
        int* begin = Tree.Items.data() + first;
        // Ties go by item number, so the halves never depend on the sort:
        // the item of rank half found on a copy, the items below it kept
        // in front and both halves in the order of their numbers, which
        // every node's items are in.
        auto below = [&](int a, int b) {
            float ca = Boxes[a].Centre[axis], cb = Boxes[b].Centre[axis];
            return ca != cb ? ca < cb : a < b;
        };
        Scratch.assign(begin, begin + count);
        std::nth_element(Scratch.begin(), Scratch.begin() + half, Scratch.end(), below);
        int pivot = Scratch[half];
        int* front = begin;
        Scratch.clear();
        for (int i = 0; i < count; i++) {
            if (below(begin[i], pivot))
                *front++ = begin[i];
            else
                Scratch.push_back(begin[i]);
        }
        std::copy(Scratch.begin(), Scratch.end(), front);
        int children = static_cast<int>(Tree.Nodes.size());
        Tree.Nodes.emplace_back();
        Tree.Nodes.emplace_back();
        Tree.Nodes[index].First = children;
        Tree.Nodes[index].Count = 0;
        Tree.Nodes[index].Axis = axis;
        Build(children, first, half, depth + 1);
        Build(children + 1, first + half, count - half, depth + 1);
    }
};

// A StopTree face's box keeps this much room beyond the points where the
// face can stop a ray, for the rounding of the hit and of the slab test.
constexpr float kStopBoxSlack = 0.25f;
// A loop is taken as convex when no corner lies further than this outside
// any of its edges.
constexpr double kConvexTolerance = 0.01;
// Corners sharper than this (1 + the cosine between their edges' normals)
// reach too far when the edges move out; their faces keep their leaf's box.
constexpr double kSharpestCorner = 0.01;
constexpr int kStopLeafItems = 4;
// No face stops a ray nearer than kMinShadowDistance, so the walk of a
// StopTree passes over the boxes a ray leaves before that (those around its
// origin), from this far along it on, for rounding: but for the boxes of
// faces kept in their leaf's box, which the level's walk tries whenever
// the ray meets that box.
constexpr float kStopStart = static_cast<float>(kMinShadowDistance - 1.0);
constexpr int kStopBins = 16;
// What the tree's build weighs: testing a node's boxes against testing a
// face.
constexpr double kStopNodeCost = 1.0;
constexpr double kStopFaceCost = 1.5;
// Below this depth the build splits at the median, which bounds the depth.
constexpr int kStopSahDepth = 40;

struct Bounds {
    float Min[3] = {HUGE_VALF, HUGE_VALF, HUGE_VALF};
    float Max[3] = {-HUGE_VALF, -HUGE_VALF, -HUGE_VALF};

    void Add(const float min[3], const float max[3])
    {
        for (int a = 0; a < 3; a++) {
            Min[a] = std::min(Min[a], min[a]);
            Max[a] = std::max(Max[a], max[a]);
        }
    }
    double HalfArea() const
    {
        if (Min[0] > Max[0])
            return 0;
        double x = Max[0] - Min[0], y = Max[1] - Min[1], z = Max[2] - Min[2];
        return x * y + y * z + z * x;
    }
};

// The box of every point where face can stop a ray, into bounds: the hit
// must lie within kEdgeMargin of every edge's inside, and the edges of a
// convex loop moved out by that meet where its corners move out along both
// their normals. False when the loop is not convex enough for that.
bool StopBox(const SceneFace& face, Bounds& bounds)
{
    size_t count = face.Points.size();
    double offPlane = 0;
    for (size_t i = 0; i < count; i++) {
        offPlane = std::fmax(offPlane, std::fabs(Dot(face.Normal, face.Points[i]) - face.Dist));
        for (size_t j = 0; j < count; j++)
            if (Dot(face.EdgeNormals[i], face.Points[j] - face.Points[i]) > kConvexTolerance)
                return false;
    }
    for (size_t i = 0; i < count; i++) {
        const Vec3& before = face.EdgeNormals[(i + count - 1) % count];
        const Vec3& after = face.EdgeNormals[i];
        double meet = 1 + Dot(before, after);
        if (meet < kSharpestCorner)
            return false;
        Vec3 corner = face.Points[i] + (before + after) * (kEdgeMargin / meet);
        float room = static_cast<float>(kStopBoxSlack + kConvexTolerance + offPlane);
        float lo[3], hi[3];
        for (int a = 0; a < 3; a++) {
            lo[a] = std::min(corner[a], face.Points[i][a]) - room;
            hi[a] = std::max(corner[a], face.Points[i][a]) + room;
        }
        bounds.Add(lo, hi);
    }
    return true;
}

// A face of the StopTree being built: the box the walk bounds it by.
struct StopEntry {
    Bounds Box;
    float Centre[3];
    int Item;   // in the tree's Items
    bool Loose; // Box is the leaf's, which may not hold every stopping point
};

struct StopBuilder {
    std::vector<StopEntry>& Entries;
    std::vector<RayNode>& Nodes; // a binary tree, made four-way afterwards

    // Splits entries first .. first + count - 1 at the median along axis.
    int MedianSplit(int first, int count, int axis)
    {
        int half = count / 2;
        auto begin = Entries.begin() + first;
        std::nth_element(
            begin, begin + half, begin + count, [&](const StopEntry& a, const StopEntry& b) {
                return a.Centre[axis] != b.Centre[axis] ? a.Centre[axis] < b.Centre[axis]
                                                        : a.Item < b.Item;
            });
        return half;
    }

    // The size of the first part of the best split of entries first ..
    // first + count - 1 by the surface area heuristic, along axis; 0 when
    // keeping them in one leaf costs less.
    int SahSplit(int first, int count, const Bounds& node, int& axis)
    {
        Bounds centres;
        for (int i = first; i < first + count; i++)
            centres.Add(Entries[i].Centre, Entries[i].Centre);
        // Bins along every axis at once, in one pass over the entries.
        float scale[3];
        bool any = false;
        for (int a = 0; a < 3; a++) {
            float extent = centres.Max[a] - centres.Min[a];
            scale[a] = extent > 0 ? kStopBins / extent : 0;
            any = any || extent > 0;
        }
        if (!any)
            return -1;
        Bounds boxes[3][kStopBins];
        int counts[3][kStopBins] = {};
        for (int i = first; i < first + count; i++) {
            const StopEntry& entry = Entries[i];
            for (int a = 0; a < 3; a++) {
                int b = BinOf(entry.Centre[a], centres.Min[a], scale[a]);
                boxes[a][b].Add(entry.Box.Min, entry.Box.Max);
                counts[a][b]++;
            }
        }
        double best = HUGE_VAL;
        int bestAxis = -1, bestBin = 0;
        for (int a = 0; a < 3; a++) {
            if (scale[a] <= 0)
                continue;
            // The cost of the split after each bin: the areas below it
            // swept up, those above it swept down.
            double above[kStopBins];
            Bounds swept;
            int sweptCount = 0;
            for (int b = kStopBins - 1; b > 0; b--) {
                swept.Add(boxes[a][b].Min, boxes[a][b].Max);
                sweptCount += counts[a][b];
                above[b] = swept.HalfArea() * sweptCount;
            }
            swept = Bounds();
            sweptCount = 0;
            for (int b = 0; b + 1 < kStopBins; b++) {
                swept.Add(boxes[a][b].Min, boxes[a][b].Max);
                sweptCount += counts[a][b];
                if (sweptCount == 0 || sweptCount == count)
                    continue;
                double cost = swept.HalfArea() * sweptCount + above[b + 1];
                if (cost < best) {
                    best = cost;
                    bestAxis = a;
                    bestBin = b;
                }
            }
        }
        if (bestAxis < 0)
            return -1;
        double area = node.HalfArea();
        if (count <= kStopLeafItems &&
            (area <= 0 || kStopNodeCost + kStopFaceCost * best / area >= kStopFaceCost * count))
            return 0;
        axis = bestAxis;
        auto middle = std::partition(
            Entries.begin() + first, Entries.begin() + first + count, [&](const StopEntry& e) {
                return BinOf(e.Centre[axis], centres.Min[axis], scale[axis]) <= bestBin;
            });
        return static_cast<int>(middle - (Entries.begin() + first));
    }

    static int BinOf(float centre, float min, float scale)
    {
        int b = static_cast<int>((centre - min) * scale);
        return std::clamp(b, 0, kStopBins - 1);
    }

    void Build(int index, int first, int count, int depth)
    {
        Bounds box;
        for (int i = first; i < first + count; i++)
            box.Add(Entries[i].Box.Min, Entries[i].Box.Max);
        for (int a = 0; a < 3; a++) {
            Nodes[index].Min[a] = box.Min[a];
            Nodes[index].Max[a] = box.Max[a];
        }
        int axis = 0;
        for (int a = 1; a < 3; a++)
            if (box.Max[a] - box.Min[a] > box.Max[axis] - box.Min[axis])
                axis = a;
        int half = 0;
        if (count > 1) {
            half = depth < kStopSahDepth ? SahSplit(first, count, box, axis) : -1;
            if (half < 0)
                half = count <= kStopLeafItems ? 0 : MedianSplit(first, count, axis);
        }
        if (half == 0) {
            Nodes[index].First = first;
            Nodes[index].Count = count;
            return;
        }
        LIX_ASSERT(depth < levelrays_detail::kStackSize - 1);
        int children = static_cast<int>(Nodes.size());
        Nodes.emplace_back();
        Nodes.emplace_back();
        Nodes[index].First = children;
        Nodes[index].Count = 0;
        Nodes[index].Axis = axis;
        Build(children, first, half, depth + 1);
        Build(children + 1, first + half, count - half, depth + 1);
    }
};

// Entries of the walk's stack: at most three children are put off at each
// level of the four-way tree, which is no deeper than the binary one.
constexpr int kStopStack = 3 * (kStopSahDepth + 32) + 1;

// The four-way node of the binary tree's node index (an inner node), and
// those below it, appended to tree.Nodes: its children are taken apart,
// the largest box first, until it holds four.
int CollapseNode(const std::vector<RayNode>& binary, const std::vector<char>& loose, int index,
                 StopTree& tree)
{
    // Children are taken apart in place, which keeps them in the order of
    // the binary tree, low side first along each split.
    int children[4] = {binary[index].First, binary[index].First + 1, -1, -1};
    int count = 2;
    if (binary[index].Count > 0) { // a tree of one leaf
        children[0] = index;
        count = 1;
    }
    while (count < 4) {
        int widest = -1;
        double area = -1;
        for (int c = 0; c < count; c++) {
            const RayNode& node = binary[children[c]];
            if (node.Count > 0)
                continue;
            Bounds box;
            box.Add(node.Min, node.Max);
            if (box.HalfArea() > area) {
                area = box.HalfArea();
                widest = c;
            }
        }
        if (widest < 0)
            break;
        int split = children[widest];
        for (int c = count; c > widest + 1; c--)
            children[c] = children[c - 1];
        children[widest] = binary[split].First;
        children[widest + 1] = binary[split].First + 1;
        count++;
    }
    int at = static_cast<int>(tree.Nodes.size());
    tree.Nodes.emplace_back();
    tree.Nodes[at].Axis = binary[index].Axis;
    for (int c = 0; c < 4; c++) {
        StopTree::Node& node = tree.Nodes[at];
        if (c >= count) {
            for (int a = 0; a < 3; a++) {
                node.Min[a][c] = HUGE_VALF;
                node.Max[a][c] = -HUGE_VALF;
            }
            node.First[c] = 0;
            node.Count[c] = -1;
            node.Start[c] = 0;
            continue;
        }
        const RayNode& child = binary[children[c]];
        for (int a = 0; a < 3; a++) {
            node.Min[a][c] = child.Min[a];
            node.Max[a][c] = child.Max[a];
        }
        node.Count[c] = child.Count;
        node.First[c] = child.First;
        node.Start[c] = loose[children[c]] ? 0.0f : kStopStart;
        if (child.Count == 0) {
            int below = CollapseNode(binary, loose, children[c], tree);
            tree.Nodes[at].First[c] = below;
        }
    }
    return at;
}

// Four lanes of floats, one per child of a StopTree node.
typedef float Lanes __attribute__((vector_size(16)));
typedef int LaneMask __attribute__((vector_size(16)));

Lanes LoadLanes(const float* values)
{
    Lanes lanes;
    std::memcpy(&lanes, values, sizeof lanes);
    return lanes;
}

// Bit c set when the segment from start to length meets the box of child
// c: the slab test on all four at once.
int ChildrenMet(const StopTree::Node& node, const levelrays_detail::RaySlabs& ray, float length)
{
    Lanes lo = LoadLanes(node.Start);
    Lanes hi = {length, length, length, length};
    LaneMask inside = {-1, -1, -1, -1};
    for (int a = 0; a < 3; a++) {
        Lanes min = LoadLanes(node.Min[a]), max = LoadLanes(node.Max[a]);
        float origin = ray.Origin[a];
        if (ray.Flat[a]) {
            inside &= (min <= origin) & (max >= origin);
            continue;
        }
        Lanes nearSide = ray.Negative[a] ? max : min;
        Lanes farSide = ray.Negative[a] ? min : max;
        Lanes t0 = (nearSide - origin) * ray.Inverse[a];
        Lanes t1 = (farSide - origin) * ray.Inverse[a];
        lo = t0 > lo ? t0 : lo;
        hi = t1 < hi ? t1 : hi;
    }
    inside &= lo <= hi;
    int met = 0;
    for (int c = 0; c < 4; c++)
        if (inside[c])
            met |= 1 << c;
    return met;
}

// False when the ray cannot stop at the item's face, being ShadowRayTest's
// own first test, on the item's copy of the face's plane: the ray must run
// into the face's front (or either side, with back shadows) and meet its
// plane within the distances that count.
bool MeetsPlane(const StopItem& item, int castBackShadows, const Vec3& point, const Vec3& direction,
                float distance)
{
    double den = Dot(direction, item.Normal);
    if (castBackShadows ? std::fabs(den) < EPS_DOT : den < EPS_DOT)
        return false;
    double t = (item.Dist - Dot(item.Normal, point)) / den;
    return t >= kMinShadowDistance && t <= distance;
}

// The faces of tried (hint first, then others) that stop the ray, checked
// only where the walk would try them; hint is left holding the one found.
bool TriedFacesStop(const LightScene& scene, const levelrays_detail::RaySlabs& ray,
                    const Vec3& point, const Vec3& direction, float distance, int skipA, int skipB,
                    int& hint, std::span<const int> others)
{
    int castBack = scene.Settings->CastBackShadows;
    for (size_t k = 0; k <= others.size(); k++) {
        int tried = k == 0 ? hint : others[k - 1];
        if (tried < 0 || (k > 0 && tried == hint))
            continue;
        const SceneFace& occluder = scene.Faces[tried];
        if (occluder.plane == skipA || occluder.plane == skipB)
            continue;
        // The face's own box, as its leaf bounds it: a segment meeting it
        // meets every box above it, so the walk would visit the face.
        RayNode box;
        for (int a = 0; a < 3; a++) {
            box.Min[a] = occluder.Centre[a] - occluder.HalfSize[a] - kFaceBoxMargin;
            box.Max[a] = occluder.Centre[a] + occluder.HalfSize[a] + kFaceBoxMargin;
        }
        if (levelrays_detail::SegmentMeetsBox(box, ray, distance) &&
            ShadowRayTest(occluder, castBack, point, direction, distance) == ShadowRay::Blocked) {
            hint = tried;
            return true;
        }
    }
    return false;
}

} // namespace

BoxTree BuildBoxTree(const std::vector<ItemBox>& boxes, float margin)
{
    BoxTree tree;
    if (boxes.empty())
        return tree;
    tree.Items.resize(boxes.size());
    for (size_t i = 0; i < boxes.size(); i++)
        tree.Items[i] = static_cast<int>(i);
    tree.Nodes.reserve(2 * boxes.size() / kLeafItems + 2);
    tree.Nodes.emplace_back();
    Builder builder{boxes, margin, tree, {}};
    builder.Build(0, 0, static_cast<int>(boxes.size()), 0);
    return tree;
}

LevelRays BuildLevelRays(const LightScene& scene)
{
    std::vector<ItemBox> boxes;
    std::vector<int> faces;
    for (size_t f = 0; f < scene.Faces.size(); f++) {
        const SceneFace& face = scene.Faces[f];
        if (face.cast_shadows == 0 || face.Points.empty())
            continue;
        boxes.push_back({face.Centre, face.HalfSize});
        faces.push_back(static_cast<int>(f));
    }
    LevelRays rays;
    rays.Tree = BuildBoxTree(boxes, kFaceBoxMargin);
    for (int& item : rays.Tree.Items)
        item = faces[item];
    return rays;
}

bool LevelRayBlocked(const LevelRays& rays, const LightScene& scene, const Vec3& point,
                     const Vec3& direction, float distance, int skipA, int skipB,
                     CollapsedEdges& collapsed)
{
    int hint = -1;
    return LevelRayBlockedFrom(
        rays, scene, point, direction, distance, skipA, skipB, hint, {}, collapsed);
}

bool LevelRayBlockedFrom(const LevelRays& rays, const LightScene& scene, const Vec3& point,
                         const Vec3& direction, float distance, int skipA, int skipB, int& hint,
                         std::span<const int> others, CollapsedEdges& collapsed)
{
    int castBack = scene.Settings->CastBackShadows;
    levelrays_detail::RaySlabs ray = levelrays_detail::MakeRaySlabs(point, direction);
    if (TriedFacesStop(scene, ray, point, direction, distance, skipA, skipB, hint, others))
        return true;
    return VisitAlongRay(rays.Tree, point, direction, distance, [&](int f) {
        const SceneFace& occluder = scene.Faces[f];
        if (occluder.plane == skipA || occluder.plane == skipB)
            return false;
        if (!ShadowRayBlocked(occluder, castBack, point, direction, distance, collapsed))
            return false;
        hint = f;
        return true;
    });
}

void BuildStopTree(LevelRays& rays, const LightScene& scene)
{
    StopTree& tree = rays.Stops;
    tree = StopTree();
    std::vector<StopEntry> entries;
    for (const RayNode& leaf : rays.Tree.Nodes) {
        for (int i = leaf.First; i < leaf.First + leaf.Count; i++) {
            int f = rays.Tree.Items[i];
            const SceneFace& face = scene.Faces[f];
            if (std::any_of(face.EdgeCollapsed.begin(), face.EdgeCollapsed.end(),
                            [](char c) { return c != 0; }))
                continue;
            StopItem item;
            for (int a = 0; a < 3; a++) {
                item.Min[a] = leaf.Min[a];
                item.Max[a] = leaf.Max[a];
            }
            item.Face = f;
            item.plane = face.plane;
            item.Normal = face.Normal;
            item.Dist = face.Dist;
            // The leaf's box holds every point where the face stops a ray
            // that the level's walk finds; a tighter one must hold them all.
            StopEntry entry;
            entry.Item = static_cast<int>(tree.Items.size());
            Bounds leafBox;
            leafBox.Add(leaf.Min, leaf.Max);
            entry.Loose = !StopBox(face, entry.Box) || entry.Box.HalfArea() > leafBox.HalfArea();
            if (entry.Loose)
                entry.Box = leafBox;
            for (int a = 0; a < 3; a++)
                entry.Centre[a] = face.Centre[a];
            tree.Items.push_back(item);
            entries.push_back(entry);
        }
    }
    if (entries.empty())
        return;
    // Entries in face order, so that the tree depends on the faces alone.
    std::sort(entries.begin(), entries.end(), [&](const StopEntry& a, const StopEntry& b) {
        return tree.Items[a.Item].Face < tree.Items[b.Item].Face;
    });
    std::vector<RayNode> binary;
    binary.reserve(2 * entries.size());
    binary.emplace_back();
    StopBuilder builder{entries, binary};
    builder.Build(0, 0, static_cast<int>(entries.size()), 0);
    // Which nodes hold a face with its leaf's box, which the walk must
    // meet from the ray's origin on, as the level's walk does. Children
    // follow their parents.
    std::vector<char> loose(binary.size(), 0);
    for (size_t n = binary.size(); n-- > 0;) {
        const RayNode& node = binary[n];
        if (node.Count > 0) {
            for (int i = node.First; i < node.First + node.Count; i++)
                loose[n] = loose[n] || entries[i].Loose;
        } else {
            loose[n] = loose[node.First] || loose[node.First + 1];
        }
    }
    CollapseNode(binary, loose, 0, tree);
    std::vector<StopItem> items(entries.size());
    for (size_t i = 0; i < entries.size(); i++)
        items[i] = tree.Items[entries[i].Item];
    tree.Items = std::move(items);
}

bool LevelRayStopped(const LevelRays& rays, const LightScene& scene, const Vec3& point,
                     const Vec3& direction, float distance, int skipA, int skipB, int& hint,
                     std::span<const int> others)
{
    levelrays_detail::RaySlabs ray = levelrays_detail::MakeRaySlabs(point, direction);
    if (TriedFacesStop(scene, ray, point, direction, distance, skipA, skipB, hint, others))
        return true;
    const StopTree& tree = rays.Stops;
    if (tree.Nodes.empty())
        return false;
    int castBack = scene.Settings->CastBackShadows;
    // Children to visit: a node (Count 0) or a leaf.
    struct Visit {
        int First, Count;
    };
    Visit stack[kStopStack];
    int top = 0;
    stack[top++] = {0, 0};
    while (top > 0) {
        Visit visit = stack[--top];
        if (visit.Count > 0) {
            for (int i = visit.First; i < visit.First + visit.Count; i++) {
                const StopItem& item = tree.Items[i];
                if (item.plane == skipA || item.plane == skipB ||
                    !levelrays_detail::SegmentMeetsBox(item.Min, item.Max, ray, distance))
                    continue;
                if (MeetsPlane(item, castBack, point, direction, distance) &&
                    ShadowRayTest(scene.Faces[item.Face], castBack, point, direction, distance) ==
                        ShadowRay::Blocked) {
                    hint = item.Face;
                    return true;
                }
            }
            continue;
        }
        const StopTree::Node& node = tree.Nodes[visit.First];
        int met = ChildrenMet(node, ray, distance);
        // The children met, those on the side the ray comes from along the
        // node's split visited first.
        bool backwards = direction[node.Axis] < 0;
        for (int k = 0; k < 4; k++) {
            int c = backwards ? k : 3 - k;
            if (met & (1 << c))
                stack[top++] = {node.First[c], node.Count[c]};
        }
    }
    return false;
}

bool RayMeetsFront(const SceneFace& face, const Vec3& point, const Vec3& direction, float start,
                   float length)
{
    double den = Dot(direction, face.Normal);
    if (den > -EPS_DOT)
        return false;
    double t = (face.Dist - Dot(face.Normal, point)) / den;
    if (t < start || t > length)
        return false;
    return HitAgainstEdges(face, point + direction * t) == EdgeHit::Inside;
}
