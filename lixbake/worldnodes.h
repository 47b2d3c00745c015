// Welding the vertices into world nodes, inserting the nodes that lie on a
// face's edges into its loop (so that faces meeting in T-junctions share
// vertices), and colouring every face vertex from the face's light samples.
//
// WorldNodeOrder holds the nodes in ascending x; among nodes of equal x the
// newer one comes first (each node is placed before the first node whose x
// is not below its own). A vertex welds to the first node of that order
// within the weld distance. Searching that order linearly would make welding
// quadratic, so the searches go through spatial grids that return exactly
// the node, and exactly the edge nodes in exactly the order, that a scan of
// the sorted order would give.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "geomhelp.h"
#include "world.h"

// A vertex joins a node at most this far away.
constexpr float WELD_DISTANCE = 1.0f;
// Edges whose squared length is below this get no insertions.
constexpr float MIN_EDGE_LENGTH_SQUARED = 0.001f;
// Most distance of an inserted node from the edge line.
constexpr float ON_EDGE_TOLERANCE = 0.001f;
// A node this close to either end of an edge is not inserted.
constexpr float END_CLEARANCE = 1.0f;
// Most faces gathered around a node for one colour.
constexpr int MAX_COLOR_FACES = 256;
// Light samples nearer than this to a node make its static colour.
constexpr float NEAR_COLOR_DISTANCE = 250.0f;

// Hash of a packed cell key.
struct CellKeyHash {
    size_t operator()(uint64_t key) const;
};

// Grid of cubic cells over the world nodes: the nodes of each cell form a
// chain through Next. Used while welding one vertex after the other, when
// nodes are still being added.
struct WeldGrid {
    double CellSize = 4.0;
    std::unordered_map<uint64_t, int, CellKeyHash> Heads; // cell -> first node
    std::vector<int> Next;                                // node -> next node of its cell
};

// Points grouped by cubic cell, built at once on several threads: the hash
// of a cell's key picks a bucket, and bucket b holds the entries Start[b]
// to Start[b + 1] - 1, sorted by cell key, then by the bits of the point,
// then by item, so that equal points lie side by side.
struct CellTable {
    double CellSize = 4.0;
    uint64_t Mask = 0;          // buckets - 1; the bucket count is a power of two
    std::vector<int> Start;     // bucket -> its first entry; one more than the buckets
    std::vector<uint64_t> Keys; // entry -> cell key
    std::vector<Vec3> Points;   // entry -> point
    std::vector<int> Items;     // entry -> index of the point
};

// Grid over the finished node set for the edge searches, its cells about
// the level's median edge long, with each node's position in WorldNodeOrder
// and the x each position is ordered by.
struct EdgeGrid {
    CellTable Cells;             // items are nodes
    std::vector<int> Rank;       // node -> position in WorldNodeOrder
    std::vector<float> OrderedX; // position in WorldNodeOrder -> its node's order x
};

// A node found inside an edge and its parameter along the edge.
struct EdgeNode {
    int node;
    float t;
};

// Working data of the edge searches and insertions, reused from edge to
// edge; found holds what the last FindNodesOnEdge found.
struct EdgeScratch {
    std::vector<EdgeNode> found;
    std::vector<uint64_t> cells;
    std::vector<int> pick, in, out;
};

// The whole phase: nodes, wvert and wv1..wv3, the faces' WVerts with
// inserted nodes, the node lists and the vertex and dimmer colours. Prints
// "%d World Nodes\n" and "%d verts added to faces\n".
void BuildWorldNodes(World& world);

// Makes an empty node array with room for NumVerts nodes and an empty weld
// grid.
void StartWorldNodes(World& world, WeldGrid& grid);
// The node for position p: the first node of WorldNodeOrder within
// WELD_DISTANCE of p, or a new node at p. WorldNodeOrder itself is made by
// SortWorldNodeOrder once every vertex is welded.
int FindOrAddWorldNode(World& world, WeldGrid& grid, const Vec3& p);
// Fills WorldNodeOrder with the nodes in ascending x (newer first on equal x).
void SortWorldNodeOrder(World& world);
// Builds the edge grid over the nodes; needs WorldNodeOrder.
void BuildEdgeGrid(const World& world, EdgeGrid& grid);

// The packed key of the cell of the given size holding p.
uint64_t CellKeyOf(const Vec3& p, double size);
// Fills table with the points in cells of cellSize, on threads threads.
void BuildCellTable(CellTable& table, const std::vector<Vec3>& points, double cellSize,
                    int threads);
// Calls visit(entry) for each entry of table in the cell with key.
template <typename Visit>
void ForEachCellEntry(const CellTable& table, uint64_t key, Visit visit);

// The nodes other than a and b lying inside the edge from node a to node b
// (on the edge line within ON_EDGE_TOLERANCE, farther than END_CLEARANCE from
// both ends) whose Planes list holds plane (any plane when plane < 0), in
// WorldNodeOrder; scratch.found receives them with their t. Returns their
// count.
int FindNodesOnEdge(const World& world, const EdgeGrid& grid, int a, int b, int plane,
                    EdgeScratch& scratch);

// Three bytes of colour c scaled by multiplier: scaled down to 254 at the
// largest component when that would pass 255, each byte in 1..255.
void ColorToBytes(const Vec3& c, float multiplier, unsigned char out[3]);

// The least s with std::sqrt(s) >= radius: for every s, std::sqrt(s) <
// radius exactly when s < SquaredLimit(radius), the root being correctly
// rounded. Lets the colour step compare squared distances.
double SquaredLimit(double radius);

// The steps of BuildWorldNodes.
// Welds every vertex into a node (its wvert) and makes WorldNodeOrder:
// through WeldByNeighbours, or WeldOneByOne where the neighbour lists
// would grow too long.
void WeldVertices(World& world);
// Welds the vertices in order through FindOrAddWorldNode (no order made).
void WeldOneByOne(World& world);
// The same welds in two steps: on the World's threads, the first vertex at
// each point lists the first vertices at the points it would weld to (in
// the cells and by the test of FindOrAddWorldNode); then one walk in vertex
// order gives each vertex the first, in WorldNodeOrder, of the nodes its
// point's list has made so far, or a new node. No order made. Returns
// false, leaving the nodes unmade, when the lists would hold more than
// pairLimit entries.
bool WeldByNeighbours(World& world, long long pairLimit);
// Sets each face's WVerts from its Verts and fills the node lists; a face
// split by lighting is left off the nodes' face lists (its pieces stand in).
void MapFaceLoops(World& world);
// Removes repeated nodes from the loops and inserts the nodes found on the
// edges; sets nverts. Returns the number of nodes inserted.
int InsertEdgeNodes(World& world, const EdgeGrid& grid);
// Inserts the edge nodes into one face's WVerts loop; returns their number.
int InsertFaceEdgeNodes(const World& world, const EdgeGrid& grid, Face& face, EdgeScratch& scratch);
// Makes the zeroed colour arrays and enters each face that was not split on
// its nodes again.
void PrepareFaceColors(World& world);
// Vertex colours and dimmer colours of every face vertex.
void ColorFaceVertices(World& world);

// ---------------------------------------------------------------------------

template <typename Visit>
void ForEachCellEntry(const CellTable& table, uint64_t key, Visit visit)
{
    size_t bucket = CellKeyHash()(key) & table.Mask;
    for (int e = table.Start[bucket]; e < table.Start[bucket + 1]; e++)
        if (table.Keys[e] == key)
            visit(e);
}
