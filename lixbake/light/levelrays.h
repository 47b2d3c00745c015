// Rays against the whole level: a tree of boxes over every face of the
// scene that casts shadows, walked along a ray in a fixed order. Shared by
// the sun's shadows, ambient occlusion and bounced light, whose rays are
// not bounded by a light's front-to-back list of faces.
#pragma once

#include <cmath>
#include <span>
#include <utility>
#include <vector>

#include "geomhelp.h"

struct LightScene;
struct SceneFace;
struct CollapsedEdges;

// A box of the tree. An inner node's children are nodes First and
// First + 1; a leaf holds Count entries of the tree's Items from First.
struct RayNode {
    float Min[3] = {0, 0, 0};
    float Max[3] = {0, 0, 0};
    int First = 0;
    int Count = 0; // 0 for an inner node
    int Axis = 0;  // of an inner node: the axis its children were split along
};

// A tree of boxes over items (faces or patches), node 0 the root.
struct BoxTree {
    std::vector<RayNode> Nodes;
    std::vector<int> Items;
};

// An item's box for BuildBoxTree: its centre and half sizes.
struct ItemBox {
    Vec3 Centre;
    Vec3 HalfSize;
};

// Builds the tree over items 0 .. boxes.size() - 1, each box grown by
// margin on every side. The same boxes give the same tree.
BoxTree BuildBoxTree(const std::vector<ItemBox>& boxes, float margin);

// A face of a StopTree: the box of the leaf of the level's tree that holds
// it (a walk of that tree tries the face only when the ray meets this box),
// the face and its plane.
struct StopItem {
    float Min[3] = {0, 0, 0};
    float Max[3] = {0, 0, 0};
    int Face = 0;
    int plane = 0;
    Vec3 Normal;    // the face's, and its distance, for a first test that
    float Dist = 0; // needs nothing else of the face
};

// The faces of the level's tree for rays that only ask whether a face stops
// them, and report nothing else (bounced light's): a tree built for short
// walks, over boxes that hold every point where a ray can be stopped by
// each face. It answers as the level's tree does, whatever its shape.
// Faces with a collapsed edge never stop a ray and are left out.
struct StopTree {
    // A node of four children, their boxes component by component, so that
    // a ray is tested against all four at once. A child is a node
    // (Count 0), a leaf of Count items from Items[First], or none
    // (Count -1, an empty box).
    struct Node {
        alignas(16) float Min[3][4];
        alignas(16) float Max[3][4];
        alignas(16) float Start[4]; // how far along a ray its walk begins
        int First[4];
        int Count[4];
        // The children lie in the order of the split along this axis that
        // made the node, its low side first.
        int Axis;
    };
    std::vector<Node> Nodes; // node 0 the root
    std::vector<StopItem> Items;
};

// The faces that cast shadows, in a tree, for rays across the level.
struct LevelRays {
    BoxTree Tree;   // items are face indices of the scene
    StopTree Stops; // the same faces, when BuildStopTree has been called
};

LevelRays BuildLevelRays(const LightScene& scene);

// Fills rays.Stops from rays.Tree and the scene's faces.
void BuildStopTree(LevelRays& rays, const LightScene& scene);

// Calls visit(item) for every item of the tree whose box the segment from
// origin along the unit direction up to length meets, in an order fixed by
// the tree and the ray; stops and returns true as soon as visit does.
template <typename Visit>
bool VisitAlongRay(const BoxTree& tree, const Vec3& origin, const Vec3& direction, float length,
                   Visit visit);

// The shadow test along a ray across the level: true when a face that
// casts shadows stops the ray from point along direction within distance
// (ShadowRayBlocked), faces on the planes skipA and skipB left out (the
// receiver's own and the far end's).
bool LevelRayBlocked(const LevelRays& rays, const LightScene& scene, const Vec3& point,
                     const Vec3& direction, float distance, int skipA, int skipB,
                     CollapsedEdges& collapsed);

// LevelRayBlocked, trying first the face hint and then others (-1 for
// none);
// hint is left holding the face that stops the ray when one does:
// neighbouring rays toward one place are mostly stopped by the same face.
// The answer is LevelRayBlocked's, for a hint is tried only when the walk
// would visit it; when a hint stops the ray, collapsed edges the walk
// would have met before its blocker go unrecorded.
bool LevelRayBlockedFrom(const LevelRays& rays, const LightScene& scene, const Vec3& point,
                         const Vec3& direction, float distance, int skipA, int skipB, int& hint,
                         std::span<const int> others, CollapsedEdges& collapsed);

// LevelRayBlockedFrom's answer (and hint) without the collapsed edges,
// from the walk of rays.Stops: every face that stops the ray does so in
// either walk, so the answer is the same, only found sooner.
bool LevelRayStopped(const LevelRays& rays, const LightScene& scene, const Vec3& point,
                     const Vec3& direction, float distance, int skipA, int skipB, int& hint,
                     std::span<const int> others);

// True when the ray from point along the unit direction meets the front of
// face within length, from start on (start may be a little below 0, so
// that a point on the face's plane counts as meeting it); the face is one
// unit larger on every side, as for shadows, and a face with a collapsed
// edge is never met.
bool RayMeetsFront(const SceneFace& face, const Vec3& point, const Vec3& direction, float start,
                   float length);

// ---------------------------------------------------------------------------

namespace levelrays_detail {

// A ray as the slab test reads it, worked out once per ray: the
// direction's inverse, and per axis whether the direction is 0 there and
// whether it runs toward the box's low side.
struct RaySlabs {
    float Origin[3];
    float Inverse[3];
    bool Flat[3];
    bool Negative[3];
};

inline RaySlabs MakeRaySlabs(const Vec3& origin, const Vec3& direction)
{
    RaySlabs ray;
    for (int a = 0; a < 3; a++) {
        ray.Origin[a] = origin[a];
        ray.Flat[a] = direction[a] == 0.0f;
        ray.Negative[a] = direction[a] < 0.0f;
        ray.Inverse[a] = ray.Flat[a] ? HUGE_VALF : 1.0f / direction[a];
    }
    return ray;
}

// Whether the segment meets the node's box: the slab test, a flat axis
// meeting the box only when the origin lies in its slab. The side met
// first is picked by the direction's sign, which gives the same distances
// as taking the smaller of the two.
inline bool SegmentMeetsBox(const float min[3], const float max[3], const RaySlabs& ray,
                            float length, float start = 0)
{
    float lo = start, hi = length;
    for (int a = 0; a < 3; a++) {
        if (ray.Flat[a]) {
            if (ray.Origin[a] < min[a] || ray.Origin[a] > max[a])
                return false;
            continue;
        }
        float nearSide = ray.Negative[a] ? max[a] : min[a];
        float farSide = ray.Negative[a] ? min[a] : max[a];
        float t0 = (nearSide - ray.Origin[a]) * ray.Inverse[a];
        float t1 = (farSide - ray.Origin[a]) * ray.Inverse[a];
        lo = t0 > lo ? t0 : lo;
        hi = t1 < hi ? t1 : hi;
        if (lo > hi)
            return false;
    }
    return true;
}

inline bool SegmentMeetsBox(const RayNode& node, const RaySlabs& ray, float length, float start = 0)
{
    return SegmentMeetsBox(node.Min, node.Max, ray, length, start);
}

constexpr int kStackSize = 128;

} // namespace levelrays_detail

template <typename Visit>
bool VisitAlongRay(const BoxTree& tree, const Vec3& origin, const Vec3& direction, float length,
                   Visit visit)
{
    if (tree.Nodes.empty())
        return false;
    levelrays_detail::RaySlabs ray = levelrays_detail::MakeRaySlabs(origin, direction);
    int stack[levelrays_detail::kStackSize];
    int top = 0;
    stack[top++] = 0;
    while (top > 0) {
        const RayNode& node = tree.Nodes[stack[--top]];
        if (!levelrays_detail::SegmentMeetsBox(node, ray, length))
            continue;
        if (node.Count > 0) {
            for (int i = node.First; i < node.First + node.Count; i++)
                if (visit(tree.Items[i]))
                    return true;
            continue;
        }
        // The child on the side the ray comes from first: a blocker near
        // the origin ends the walk early. The tree is balanced, so the
        // stack never holds more than its depth plus one.
        bool backwards = direction[node.Axis] < 0;
        stack[top++] = backwards ? node.First : node.First + 1;
        stack[top++] = backwards ? node.First + 1 : node.First;
    }
    return false;
}
