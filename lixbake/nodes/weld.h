// Welding the vertices into world nodes.
//
// WorldNodeOrder holds the nodes in ascending x; among nodes of equal x the
// newer one comes first (each node is placed before the first node whose x
// is not below its own). A vertex welds to the first node of that order
// within the weld distance. Searching that order linearly would make welding
// quadratic, so the searches go through spatial grids that return exactly
// the node, and exactly the edge nodes in exactly the order, that a scan of
// the sorted order would give.
#pragma once

#include <unordered_map>
#include <vector>

#include "cellgrid.h"
#include "geomhelp.h"
#include "world.h"

// A vertex joins a node at most this far away.
constexpr float kWeldDistance = 1.0f;

// Grid of cubic cells over the world nodes: the nodes of each cell form a
// chain through Next. Used while welding one vertex after the other, when
// nodes are still being added.
struct WeldGrid {
    double CellSize = 4.0;
    std::unordered_map<uint64_t, int, CellKeyHash> Heads; // cell -> first node
    std::vector<int> Next;                                // node -> next node of its cell
};

// The position of a node.
Vec3 NodePosition(const World& world, int node);
// The x a node is ordered by; a NaN sorts after every number.
float OrderX(const World& world, int node);
// True when node a comes before node b in WorldNodeOrder.
bool NodeBefore(const World& world, int a, int b);

// Makes an empty node array with room for NumVerts nodes and an empty weld
// grid.
void StartWorldNodes(World& world, WeldGrid& grid);
// The node for position p: the first node of WorldNodeOrder within
// kWeldDistance of p, or a new node at p. WorldNodeOrder itself is made by
// SortWorldNodeOrder once every vertex is welded.
int FindOrAddWorldNode(World& world, WeldGrid& grid, const Vec3& p);
// Fills WorldNodeOrder with the nodes in ascending x (newer first on equal x).
void SortWorldNodeOrder(World& world);
// Welds every vertex into a node (its wvert) and makes WorldNodeOrder:
// through WeldByNeighbours, or WeldOneByOne where the neighbour lists
// would grow too long.
void WeldVertices(World& world);
// Welds the vertices in order through FindOrAddWorldNode (no order made).
void WeldOneByOne(World& world);
// The same welds in two steps: on the World's threads, the first vertex at
// each point lists the first vertices at the points it would weld to (in
// the cells and by the test of FindOrAddWorldNode); then each vertex gets
// the first, in WorldNodeOrder, of the nodes its point's list has made by
// its turn in vertex order, or a new node: which first vertices make nodes
// is settled in vertex order only for those with others on their lists,
// the rest on the threads. No order made. Returns
// false, leaving the nodes unmade, when the lists would hold more than
// pairLimit entries.
bool WeldByNeighbours(World& world, long long pairLimit);
