// The faces' loops of world nodes and the nodes' lists of faces, texture
// systems and planes; the loops and lists laid out flat for the steps that
// walk them on several threads.
#pragma once

#include <algorithm>
#include <functional>
#include <span>
#include <vector>

#include "blocks.h"
#include "indexgroups.h"
#include "lixassert.h"
#include "world.h"

// A face that lighting cut into pieces is written as those pieces and keeps
// no light samples and no dimmer maps of its own: entered on its nodes it
// would stand beside its pieces as a face without the dimmers that light
// them, and no dimmer would count as present at any node it shares with
// them, leaving the pieces' dimmer colours black there.
bool TakesVertexColors(const Face& face);

bool ListHas(const IntList& list, int value);
void PushUnique(IntList& list, int value);

// Lists laid end to end: list i's values are Values[First[i]] ..
// Values[First[i + 1] - 1], in list order.
struct FlatLists {
    std::vector<int> First;
    UnfilledArray<int> Values; // every list copied in

    std::span<const int> operator[](int i) const
    {
        return {Values.data() + First[i], size_t(First[i + 1] - First[i])};
    }
};

// listOf(0) .. listOf(count - 1) laid end to end, on threads threads.
template <typename ListOf>
FlatLists FlattenLists(int count, const WorkerContext& threads, ListOf listOf)
{
    FlatLists flat;
    flat.First.assign(size_t(count) + 1, 0);
    ForEachIndex(count, threads, [&](int i) { flat.First[i + 1] = ListCount(listOf(i)); });
    for (int i = 0; i < count; i++)
        flat.First[i + 1] += flat.First[i];
    flat.Values = UnfilledArray<int>(size_t(flat.First[count]));
    ForEachIndex(count, threads, [&](int i) {
        std::copy(listOf(i).begin(), listOf(i).end(), flat.Values.data() + flat.First[i]);
    });
    return flat;
}

// Every face's WVerts loop, face by face.
FlatLists FlattenLoops(const World& world);

// Calls visit(node, face) for every entry of loops (every face's WVerts
// loop, flat), each node's calls in the order a walk of the faces in order
// would make them.
// The nodes are shared out among the threads: visit may change only the
// node's own lists.
template <typename Visit>
void VisitNodeFacesInOrder(World& world, const FlatLists& loops, Visit visit)
{
    const int nodes = world.nWorldNodes;
    // Every loop entry, numbered face after face: its node and its face.
    std::span<const int> entryNode(loops.Values.data(), loops.Values.size());
    UnfilledArray<int> entryFace(entryNode.size()); // every entry's face, below
    ForEachIndex(world.NumFaces, world.Threads, [&](int f) {
        for (int e = loops.First[f]; e < loops.First[f + 1]; e++) {
            LIX_ASSERT(entryNode[e] >= 0 && entryNode[e] < nodes);
            entryFace[e] = f;
        }
    });
    IndexGroups entries = GroupIndices(entryNode, nodes, world.Threads);
    ParallelFor(nodes, world.Threads, [&](int n, int) {
        // Each node's entries in ascending order, which is the walk's.
        for (int e : entries[n])
            visit(n, entryFace[e]);
    });
}

// Sets each face's WVerts from its Verts and fills the node lists; a face
// split by lighting is left off the nodes' face lists (its pieces stand in).
void MapFaceLoops(World& world);
