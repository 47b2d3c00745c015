#include "levelrays.h"

#include <algorithm>
#include <cmath>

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
        // Ties go by item number, so the halves never depend on the sort.
        std::nth_element(begin, begin + half, begin + count, [&](int a, int b) {
            float ca = Boxes[a].Centre[axis], cb = Boxes[b].Centre[axis];
            return ca != cb ? ca < cb : a < b;
        });
        std::sort(begin, begin + half);
        std::sort(begin + half, begin + count);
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
    Builder builder{boxes, margin, tree};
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
