#include "faces.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "texsys.h"
#include "workpool.h"

namespace {

// A straight or slightly reflex corner within this still counts as convex.
constexpr double kConvexTolerance = 0.001;
// Lists up to this length are merged by the plain scan.
constexpr int kScanListLimit = 32;

Vec3 VertexPosition(const World& world, int v)
{
    const Vertex& vertex = world.Verts[v];
    return Vec3(vertex.x, vertex.y, vertex.z);
}

bool SameSurface(const Triangle& t, const Face& f)
{
    return t.texture_system == f.texture_system && t.entity_index == f.entity_index &&
           t.cast_shadows == f.cast_shadows && t.rcv_shadows == f.rcv_shadows &&
           t.transparency == f.transparency && t.lightmapvalue == f.lightmapvalue &&
           t.smoothing_group == f.smoothing_group;
}

// The face being grown from one seed.
struct GrowingFace {
    int face;              // index in the list's faces
    Vec3 normal;           // front side of the face
    std::vector<int> loop; // vertex loop, clockwise seen from the front
    int inserted = -1;     // loop position of the last merged apex
};

enum class MergeResult { Skipped, Rejected, Merged };

// The first loop position k, and for it the first corner m of t, such that
// t holds the loop edge loop[k] -> loop[k + 1] in the opposite direction.
bool FindSharedEdge(const std::vector<int>& loop, const Triangle& t, int& k, int& m)
{
    const int corners[3] = {t.v1, t.v2, t.v3};
    int L = static_cast<int>(loop.size());
    for (k = 0; k < L; k++)
        for (m = 0; m < 3; m++)
            if (corners[(m + 1) % 3] == loop[k] && corners[m] == loop[(k + 1) % L])
                return true;
    return false;
}

// Tries to merge triangle t into the face: it must carry the face's
// attributes, hold one of the loop's edges in the opposite direction, and
// leave the loop convex at both ends of that edge.
MergeResult TryMerge(const World& world, Face& face, GrowingFace& g, const Triangle& t)
{
    if (!SameSurface(t, face))
        return MergeResult::Skipped;
    std::vector<int>& loop = g.loop;
    int L = static_cast<int>(loop.size());
    if (L >= kMaxFaceVerts)
        return MergeResult::Skipped;
    int k, m;
    if (!FindSharedEdge(loop, t, k, m))
        return MergeResult::Skipped;
    const int corners[3] = {t.v1, t.v2, t.v3};
    int apex = corners[(m + 2) % 3];

    Vec3 uvMin = face.UvMin, uvMax = face.UvMax;
    uvMin.MinWith(t.UvMin);
    uvMax.MaxWith(t.UvMax);
    float area = TextureBoundsArea(world.TextureSystems[t.texture_system], uvMin, uvMax);

    if (!IsConvexCorner(world, loop[(k + L - 1) % L], loop[k], apex, g.normal) ||
        !IsConvexCorner(world, apex, loop[(k + 1) % L], loop[(k + 2) % L], g.normal))
        return MergeResult::Rejected;

    face.UvMin = uvMin;
    face.UvMax = uvMax;
    face.UvArea = area;
    loop.insert(loop.begin() + k + 1, apex);
    g.inserted = k + 1;
    return MergeResult::Merged;
}

// Starts a face of faces from the seed triangle.
GrowingFace SeedFace(const World& world, std::vector<Face>& faces, Triangle& t)
{
    Face face;
    face.texture_system = t.texture_system;
    face.plane = t.plane;
    face.normal_agree = t.normal_agree;
    face.smoothing_group = t.smoothing_group;
    face.area = t.area;
    face.cast_shadows = t.cast_shadows;
    face.rcv_shadows = t.rcv_shadows;
    face.transparency = t.transparency;
    face.lightmapvalue = t.lightmapvalue;
    face.entity_index = t.entity_index;
    face.UvMin = t.UvMin;
    face.UvMax = t.UvMax;
    face.UvArea = t.UvArea;
    GrowingFace g;
    g.face = static_cast<int>(faces.size());
    faces.push_back(face);
    t.face = g.face;
    const Plane& plane = world.Planes[t.plane];
    g.normal = Vec3(plane.nx, plane.ny, plane.nz);
    if (t.normal_agree == 0)
        g.normal = g.normal * -1.0;
    g.loop = {t.v1, t.v2, t.v3};
    return g;
}

void FinishFace(Face& face, const GrowingFace& g)
{
    face.nverts = static_cast<int>(g.loop.size());
    face.Verts.clear();
    for (auto it = g.loop.rbegin(); it != g.loop.rend(); ++it)
        ListPush(face.Verts, *it);
}

// The triangles of one list with their moves: the list is reordered by
// swapping records, and the index below follows each record by an id.
class TriangleList {
public:
    TriangleList(World& world, int first, int count) : world_(world), first_(first)
    {
        idAt_.resize(count);
        positionOf_.resize(count);
        for (int i = 0; i < count; i++)
            idAt_[i] = positionOf_[i] = i;
    }

    Triangle& At(int position) { return world_.Triangles[first_ + position]; }

    void Swap(int p, int q)
    {
        std::swap(world_.Triangles[first_ + p], world_.Triangles[first_ + q]);
        std::swap(idAt_[p], idAt_[q]);
        positionOf_[idAt_[p]] = p;
        positionOf_[idAt_[q]] = q;
    }

    int PositionOf(int id) const { return positionOf_[id]; }

private:
    World& world_;
    int first_;
    std::vector<int> idAt_;
    std::vector<int> positionOf_;
};

// Directed edges of the list's triangles, to find the triangles that hold
// an edge of the growing loop reversed.
class EdgeIndex {
public:
    EdgeIndex(TriangleList& list, int count)
    {
        edges_.reserve(size_t(count) * 3);
        for (int id = 0; id < count; id++) {
            const Triangle& t = list.At(id);
            const int corners[3] = {t.v1, t.v2, t.v3};
            for (int c = 0; c < 3; c++)
                edges_[Key(corners[c], corners[(c + 1) % 3])].push_back(id);
        }
    }

    // Ids of the triangles holding the directed edge from a to b.
    const std::vector<int>* Holding(int a, int b) const
    {
        auto it = edges_.find(Key(a, b));
        return it == edges_.end() ? nullptr : &it->second;
    }

private:
    static uint64_t Key(int a, int b) { return (uint64_t(uint32_t(a)) << 32) | uint32_t(b); }
    std::unordered_map<uint64_t, std::vector<int>> edges_;
};

// The state of building one list's faces. The faces go to faces, numbered
// from 0; the list's triangles take those numbers as their face.
class FaceBuilder {
public:
    FaceBuilder(World& world, int first, int count, bool indexed, std::vector<Face>& faces)
        : world_(world), faces_(faces), list_(world, first, count), count_(count)
    {
        if (indexed)
            edges_ = std::make_unique<EdgeIndex>(list_, count);
    }

    // Seeds and grows faces until every triangle of the list is in one.
    void Build()
    {
        while (next_ < count_) {
            GrowingFace g = SeedFace(world_, faces_, list_.At(next_));
            next_++;
            int rejected;
            bool merged;
            do {
                rejected = -1;
                merged = edges_ ? IndexedPass(g, rejected) : ScanPass(g, rejected);
            } while (merged);
            // A triangle that touches the face but would make it concave
            // seeds the next face.
            if (rejected >= 0 && rejected != next_)
                list_.Swap(rejected, next_);
            FinishFace(faces_[g.face], g);
        }
    }

private:
    // Merges the triangle at position j if it fits; a merged triangle moves
    // to position next.
    MergeResult Consider(GrowingFace& g, int j, int& rejected)
    {
        MergeResult result = TryMerge(world_, faces_[g.face], g, list_.At(j));
        if (result == MergeResult::Rejected)
            rejected = j;
        if (result == MergeResult::Merged) {
            list_.At(j).face = g.face;
            if (j != next_)
                list_.Swap(j, next_);
            next_++;
        }
        return result;
    }

    // One pass over every remaining triangle in list order.
    bool ScanPass(GrowingFace& g, int& rejected)
    {
        bool merged = false;
        for (int j = next_; j < count_; j++)
            merged |= Consider(g, j, rejected) == MergeResult::Merged;
        return merged;
    }

    // The same pass visiting only the triangles that can merge: those with
    // the face's attributes holding a loop edge reversed, at the moment the
    // pass reaches them. Triangles beyond the current one gain candidates
    // when a merge makes new edges; the others wait for the next pass, as
    // in the plain pass. Swaps touch only positions up to the current one,
    // so the pending positions stay valid.
    bool IndexedPass(GrowingFace& g, int& rejected)
    {
        std::set<int> pending;
        int L = static_cast<int>(g.loop.size());
        for (int k = 0; k < L; k++)
            AddHolders(g, g.loop[k], g.loop[(k + 1) % L], next_, pending);
        bool merged = false;
        while (!pending.empty() && g.loop.size() < size_t(kMaxFaceVerts)) {
            int j = *pending.begin();
            pending.erase(pending.begin());
            if (Consider(g, j, rejected) != MergeResult::Merged)
                continue;
            merged = true;
            int n = static_cast<int>(g.loop.size());
            int apex = g.inserted;
            AddHolders(g, g.loop[(apex + n - 1) % n], g.loop[apex], j + 1, pending);
            AddHolders(g, g.loop[apex], g.loop[(apex + 1) % n], j + 1, pending);
        }
        return merged;
    }

    // Adds the positions from `from` on of the triangles with the face's
    // attributes that hold the edge a -> b reversed.
    void AddHolders(const GrowingFace& g, int a, int b, int from, std::set<int>& pending)
    {
        const std::vector<int>* ids = edges_->Holding(b, a);
        if (!ids)
            return;
        for (int id : *ids) {
            int position = list_.PositionOf(id);
            if (position >= from && SameSurface(list_.At(position), faces_[g.face]))
                pending.insert(position);
        }
    }

    World& world_;
    std::vector<Face>& faces_;
    TriangleList list_;
    int count_;
    int next_ = 0; // first position not yet in a face
    std::unique_ptr<EdgeIndex> edges_;
};

} // namespace

int IsConvexCorner(const World& world, int a, int b, int c, const Vec3& n)
{
    Vec3 pb = VertexPosition(world, b);
    Vec3 e1 = VertexPosition(world, a) - pb;
    Vec3 e2 = VertexPosition(world, c) - pb;
    float len1 = e1.Len(), len2 = e2.Len();
    if (len1 == 0.0f || len2 == 0.0f)
        return 0;
    e1 = e1 / len1;
    e2 = e2 / len2;
    return Dot(n, Cross(e1, e2)) >= -kConvexTolerance;
}

namespace {

// Appends the faces of triangles first .. first + count - 1 to faces; the
// triangles' face numbers index faces. Short lists are scanned: the index
// would cost more than it saves.
void BuildListFaces(World& world, int first, int count, std::vector<Face>& faces,
                    bool scanOnly = false)
{
    FaceBuilder builder(world, first, count, !scanOnly && count > kScanListLimit, faces);
    builder.Build();
}

// Moves the list's n faces, face k from source(k), into the World from face
// start on, and renumbers the list's triangles, whose faces count from 0
// in the list, to match.
template <typename Source>
void PlaceListFaces(World& world, int first, int count, int n, int start, const Source& source)
{
    for (int k = 0; k < n; k++)
        world.Faces[start + k] = std::move(source(k));
    for (int t = first; t < first + count; t++)
        world.Triangles[t].face += start;
}

// The faces one thread has built, in order, kept in chunks that never
// move: one growing array would copy every face built so far each time it
// grew, and fault in twice the memory.
class BuiltFaces {
public:
    int Size() const { return count_; }
    Face& operator[](int i) { return chunks_[i / kChunkFaces][i % kChunkFaces]; }

    // Moves faces to the end.
    void Append(std::vector<Face>& faces)
    {
        for (Face& face : faces) {
            if (chunks_.empty() || chunks_.back().size() == size_t(kChunkFaces)) {
                chunks_.emplace_back();
                chunks_.back().reserve(kChunkFaces);
            }
            chunks_.back().push_back(std::move(face));
        }
        count_ += static_cast<int>(faces.size());
    }

private:
    static constexpr int kChunkFaces = 1024;
    std::vector<std::vector<Face>> chunks_;
    int count_ = 0;
};

// One thread's faces: those of the list it is building, numbered from 0,
// then kept with the lists it built before.
struct ThreadFaces {
    std::vector<Face> list;
    BuiltFaces kept;
};

// BuildFaces, by the plain scan alone when scanOnly.
FaceRange AppendListFaces(World& world, int first, int count, bool scanOnly)
{
    std::vector<Face> faces;
    BuildListFaces(world, first, count, faces, scanOnly);
    FaceRange range;
    range.count = static_cast<int>(faces.size());
    range.start = AppendFaces(world, range.count);
    PlaceListFaces(
        world, first, count, range.count, range.start, [&](int k) -> Face& { return faces[k]; });
    return range;
}

} // namespace

FaceRange BuildFaces(World& world, int first, int count)
{
    return AppendListFaces(world, first, count, false);
}

FaceRange BuildFacesByScan(World& world, int first, int count)
{
    return AppendListFaces(world, first, count, true);
}

namespace {

// SubtreeFaces of every node below node 0, children before parents; the
// nodes were checked to form a tree when loading.
void CountSubtreeFaces(World& world)
{
    if (world.NumBspNodes == 0)
        return;
    std::vector<std::pair<int, bool>> stack = {{0, false}};
    while (!stack.empty()) {
        auto [index, childrenDone] = stack.back();
        stack.pop_back();
        BspNode& node = world.BspNodes[index];
        if (!childrenDone) {
            stack.push_back({index, true});
            if (node.neg_child >= 0)
                stack.push_back({node.neg_child, false});
            if (node.pos_child >= 0)
                stack.push_back({node.pos_child, false});
            continue;
        }
        int faces = node.FrontFaces.count + node.AgreeFaces.count + node.DisagreeFaces.count +
                    node.BackFaces.count;
        if (node.pos_child >= 0)
            faces += world.BspNodes[node.pos_child].SubtreeFaces;
        if (node.neg_child >= 0)
            faces += world.BspNodes[node.neg_child].SubtreeFaces;
        node.SubtreeFaces = faces;
    }
}

} // namespace

void MergeFaces(World& world)
{
    // The lists hold disjoint triangles, so each is built on its own; the
    // faces then take their places in node order, as one list after the
    // other would have appended them.
    constexpr int kLists = 4;
    auto list = [&](int i, int& first, int& count) {
        BspNode& node = world.BspNodes[i / kLists];
        const int starts[kLists] = {
            node.start_front, node.start_agree, node.start_disagree, node.start_back};
        const int counts[kLists] = {
            node.num_front, node.num_agree, node.num_disagree, node.num_back};
        first = starts[i % kLists];
        count = counts[i % kLists];
    };
    auto range = [&](int i) -> FaceRange& {
        BspNode& node = world.BspNodes[i / kLists];
        FaceRange* ranges[kLists] = {
            &node.FrontFaces, &node.AgreeFaces, &node.DisagreeFaces, &node.BackFaces};
        return *ranges[i % kLists];
    };
    // Each thread keeps the faces of the lists it builds in a store of its
    // own; a list's faces are a run of its thread's store.
    struct ListFaces {
        int thread = 0, from = 0, count = 0;
    };
    int lists = world.NumBspNodes * kLists;
    const WorkerContext& threads = world.Threads;
    std::vector<PerThread<ThreadFaces>> built(threads.Count());
    std::vector<ListFaces> placed(lists);
    ParallelFor(lists, threads, [&](int i, int thread) {
        int first, count;
        list(i, first, count);
        ThreadFaces& faces = built[thread].value;
        faces.list.clear();
        BuildListFaces(world, first, count, faces.list);
        placed[i] = {thread, faces.kept.Size(), static_cast<int>(faces.list.size())};
        faces.kept.Append(faces.list);
    });
    int total = 0;
    for (const ListFaces& p : placed)
        total += p.count;
    int next = AppendFaces(world, total);
    // Node by node rather than through range(): this loop is serial, and
    // reaching each range through an array of pointers made anew for every
    // list stalls on every store.
    for (int n = 0; n < world.NumBspNodes; n++) {
        BspNode& node = world.BspNodes[n];
        FaceRange* ranges[kLists] = {
            &node.FrontFaces, &node.AgreeFaces, &node.DisagreeFaces, &node.BackFaces};
        for (int k = 0; k < kLists; k++) {
            ranges[k]->start = next;
            ranges[k]->count = placed[n * kLists + k].count;
            next += ranges[k]->count;
        }
    }
    // The subtree counts are summed on one thread while the others place
    // the faces: they read only the ranges' counts and write only the
    // nodes' SubtreeFaces, which the placing neither reads nor writes.
    ParallelFor(lists + 1, threads, [&](int item, int) {
        if (item == 0) {
            CountSubtreeFaces(world);
            return;
        }
        int i = item - 1;
        int first, count;
        list(i, first, count);
        const ListFaces& p = placed[i];
        BuiltFaces& kept = built[p.thread].value.kept;
        PlaceListFaces(world, first, count, p.count, range(i).start,
                       [&](int k) -> Face& { return kept[p.from + k]; });
    });
    ParallelFor(threads.Count(), threads, [&](int t, int) { built[t].value = ThreadFaces(); });
    std::printf("%d faces after merging\n", world.NumFaces);
}
