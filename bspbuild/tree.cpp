#include "tree.h"

#include "planes.h"
#include "split.h"

#include <algorithm>
#include <cstdlib>
#include <unordered_map>

namespace {

// Counts of the triangles of one plane in the set being split.
struct OnPlane {
    int agree = 0;
    int disagree = 0;
};

struct TreeBuild {
    BspLevel& level;
    std::vector<BspTriangle> ordered; // triangles in tree order
    long triangles = 0;               // placed and still to place, pieces of cuts included
};

// -1, 0 or +1: wholly behind, touching only, wholly in front; 2: straddling.
int ClassifyTriangle(const BspLevel& level, const BspTriangle& tri, const BspPlane& plane,
                     double dist[3])
{
    bool front = false, back = false;
    for (int k = 0; k < 3; k++) {
        dist[k] = PlaneDistance(plane, level.verts[tri.v[k]].pos);
        int side = SideOfDistance(dist[k]);
        front = front || side > 0;
        back = back || side < 0;
    }
    if (front && back)
        return 2;
    return front ? 1 : back ? -1 : 0;
}

// The front normal of a triangle's plane, for triangles that lie within the
// tolerance of a splitter without being on it.
Vec3 FrontNormal(const BspLevel& level, const BspTriangle& tri)
{
    const Vec3& n = level.planes[tri.plane].normal;
    return tri.normal_agree ? n : n * -1.0;
}

// How the triangles a candidate is scored against fall on its sides.
struct Tally {
    long front = 0, back = 0, cut = 0;
};

// With firstCut the tally stops at the first cut triangle: enough to know
// the plane is not clean.
Tally TallySplitter(const BspLevel& level, const std::vector<BspTriangle>& tris, int plane,
                    size_t step, bool firstCut = false)
{
    const BspPlane& splitter = level.planes[plane];
    Tally tally;
    double dist[3];
    for (size_t i = 0; i < tris.size(); i += step) {
        const BspTriangle& tri = tris[i];
        if (tri.plane == plane)
            continue;
        int side = ClassifyTriangle(level, tri, splitter, dist);
        if (side == 0)
            side = Dot(FrontNormal(level, tri), splitter.normal) > 0.0 ? 1 : -1;
        if (side == 2) {
            tally.cut++;
            if (firstCut)
                break;
        } else if (side > 0)
            tally.front++;
        else
            tally.back++;
    }
    return tally;
}

// Few cuts, balanced sides; the tally covers every step-th triangle.
long ScoreOf(const Tally& tally, size_t step, const OnPlane& on)
{
    long score = std::labs(tally.front - tally.back) + SPLIT_WEIGHT * tally.cut;
    score *= static_cast<long>(step);
    // A node list the light compiler cannot take is the last resort.
    if (on.agree > MAX_NODE_TRIANGLES || on.disagree > MAX_NODE_TRIANGLES)
        score += 1000000000L;
    return score;
}

void Partition(TreeBuild& build, std::vector<BspTriangle>& tris, int plane,
               std::vector<BspTriangle>& agree, std::vector<BspTriangle>& disagree,
               std::vector<BspTriangle>& front, std::vector<BspTriangle>& back)
{
    BspLevel& level = build.level;
    double dist[3];
    for (const BspTriangle& tri : tris) {
        if (tri.plane == plane) {
            (tri.normal_agree ? agree : disagree).push_back(tri);
            continue;
        }
        const BspPlane& splitter = level.planes[plane];
        int side = ClassifyTriangle(level, tri, splitter, dist);
        if (side == 0)
            side = Dot(FrontNormal(level, tri), splitter.normal) > 0.0 ? 1 : -1;
        if (side == 2) {
            level.stats.splits++;
            SplitTriangle(level, tri, splitter, dist, front, back);
        } else {
            (side > 0 ? front : back).push_back(tri);
        }
    }
}

// Work of the tree build, done from a stack instead of by recursion: a
// convex set of triangles (a finely cut dome) makes one node per plane in a
// single chain, deeper than the call stack could hold.
struct BuildTask {
    std::vector<BspTriangle> tris; // the subtree's triangles; none for a finish
    int depth = 0;
    int parent = -1;    // the node whose child this subtree is
    bool front = false; // pos_child of parent, else neg_child
    int finish = -1;    // a node whose subtree is complete
};

// Makes the node of tris and schedules its subtrees: the front one first,
// then the back one, then the node's finish, so that nodes are numbered and
// their triangles ordered as a depth-first walk (node, front, back) meets them.
void BuildNode(TreeBuild& build, BuildTask& task, std::vector<BuildTask>& pending)
{
    BspLevel& level = build.level;
    level.stats.treeDepth = std::max(level.stats.treeDepth, task.depth);
    int plane = ChooseSplitter(level, task.tris);
    std::vector<BspTriangle> agree, disagree, front, back;
    Partition(build, task.tris, plane, agree, disagree, front, back);
    build.triangles +=
        static_cast<long>(agree.size() + disagree.size() + front.size() + back.size()) -
        static_cast<long>(task.tris.size());
    std::vector<BspTriangle>().swap(task.tris);

    int index = static_cast<int>(level.nodes.size());
    level.nodes.emplace_back();
    BspNode& node = level.nodes[index];
    node.plane = plane;
    node.start = static_cast<int>(build.ordered.size());
    node.num_agree = static_cast<int>(agree.size());
    node.num_disagree = static_cast<int>(disagree.size());
    build.ordered.insert(build.ordered.end(), agree.begin(), agree.end());
    build.ordered.insert(build.ordered.end(), disagree.begin(), disagree.end());
    if (task.parent >= 0)
        (task.front ? level.nodes[task.parent].pos_child : level.nodes[task.parent].neg_child) =
            index;

    BuildTask finish;
    finish.finish = index;
    pending.push_back(std::move(finish));
    for (std::vector<BspTriangle>* side : {&back, &front})
        if (!side->empty()) {
            BuildTask child;
            child.tris.swap(*side);
            child.depth = task.depth + 1;
            child.parent = index;
            child.front = side == &front;
            pending.push_back(std::move(child));
        }
}

// False as soon as the triangles of the tree pass maxTriangles.
bool BuildTree(TreeBuild& build, std::vector<BspTriangle>& all, long maxTriangles)
{
    build.triangles = static_cast<long>(all.size());
    std::vector<BuildTask> pending(1);
    pending[0].tris.swap(all);
    pending[0].depth = 1;
    while (!pending.empty()) {
        if (build.triangles > maxTriangles)
            return false;
        BuildTask task = std::move(pending.back());
        pending.pop_back();
        if (task.finish >= 0) {
            BspNode& node = build.level.nodes[task.finish];
            node.num_children = static_cast<int>(build.ordered.size()) - node.start;
            continue;
        }
        BuildNode(build, task, pending);
    }
    return build.triangles <= maxTriangles;
}

} // namespace

int ChooseSplitter(const BspLevel& level, const std::vector<BspTriangle>& tris)
{
    std::unordered_map<int, OnPlane> onPlane;
    std::vector<int> planes; // distinct planes in order of first appearance
    for (size_t i = 0; i < tris.size(); i++) {
        auto [it, added] = onPlane.try_emplace(tris[i].plane);
        if (added)
            planes.push_back(tris[i].plane);
        (tris[i].normal_agree ? it->second.agree : it->second.disagree)++;
    }
    if (planes.size() == 1)
        return planes[0];

    // Candidates: the planes of evenly spaced triangles, so that planes that
    // carry many triangles are tried more often.
    std::vector<int> candidates;
    if (planes.size() <= MAX_SPLITTER_CANDIDATES) {
        candidates = planes;
    } else {
        for (int k = 0; k < MAX_SPLITTER_CANDIDATES; k++) {
            int plane = tris[tris.size() * k / MAX_SPLITTER_CANDIDATES].plane;
            if (std::find(candidates.begin(), candidates.end(), plane) == candidates.end())
                candidates.push_back(plane);
        }
    }
    size_t step = tris.size() > MAX_SCORED_TRIANGLES ? tris.size() / MAX_SCORED_TRIANGLES : 1;
    int best = candidates[0];
    long bestScore = -1;
    Tally bestTally;
    for (int plane : candidates) {
        Tally tally = TallySplitter(level, tris, plane, step);
        long score = ScoreOf(tally, step, onPlane[plane]);
        if (bestScore < 0 || score < bestScore) {
            best = plane;
            bestScore = score;
            bestTally = tally;
        }
    }
    if (bestTally.cut == 0 || tris.size() > MAX_SCORED_TRIANGLES)
        return best;
    // A small node whose candidates all cut something: every plane of it is
    // tried for one that cuts nothing. Where solids meet, one nearly always
    // exists; a triangle soup would otherwise be cut up again at every level.
    int clean = -1;
    long cleanScore = -1;
    for (int plane : planes) {
        Tally tally = TallySplitter(level, tris, plane, 1, true);
        if (tally.cut != 0)
            continue;
        long score = ScoreOf(tally, 1, onPlane[plane]);
        if (cleanScore < 0 || score < cleanScore) {
            clean = plane;
            cleanScore = score;
        }
    }
    return clean >= 0 ? clean : best;
}

bool BuildBspTree(BspLevel& level, long maxTriangles)
{
    level.nodes.clear();
    level.stats.treeDepth = 0;
    if (level.triangles.empty()) {
        level.nodes.emplace_back();
        return true;
    }
    TreeBuild build{level, {}};
    build.ordered.reserve(level.triangles.size() + level.triangles.size() / 4);
    std::vector<BspTriangle> all;
    all.swap(level.triangles);
    if (!BuildTree(build, all, maxTriangles)) {
        level.stats.trianglesOut = static_cast<int>(build.triangles);
        return false;
    }
    level.triangles.swap(build.ordered);
    return true;
}
