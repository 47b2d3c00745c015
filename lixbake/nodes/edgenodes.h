// Inserting the nodes that lie on a face's edges into its loop, so that
// faces meeting in T-junctions share vertices. The nodes found on an edge
// are exactly those, in exactly the order, that a scan of WorldNodeOrder
// would give.
#pragma once

#include <cstdint>
#include <vector>

#include "cellgrid.h"
#include "world.h"

// Edges whose squared length is below this get no insertions.
constexpr float kMinEdgeLengthSquared = 0.001f;
// Most distance of an inserted node from the edge line.
constexpr float kOnEdgeTolerance = 0.001f;
// A node this close to either end of an edge is not inserted.
constexpr float kEndClearance = 1.0f;

// Grid over the finished node set for the edge searches, its cells about
// the level's median edge long, with each node's position in WorldNodeOrder
// and the x each position is ordered by.
struct EdgeGrid {
    CellTable Cells;               // items are nodes
    UnfilledArray<int> Rank;       // node -> position in WorldNodeOrder
    UnfilledArray<float> OrderedX; // position in WorldNodeOrder -> its node's order x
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

// Builds the edge grid over the nodes; needs WorldNodeOrder.
void BuildEdgeGrid(const World& world, EdgeGrid& grid);
// The nodes other than a and b lying inside the edge from node a to node b
// (on the edge line within kOnEdgeTolerance, farther than kEndClearance from
// both ends) whose Planes list holds plane (any plane when plane < 0), in
// WorldNodeOrder; scratch.found receives them with their t. Returns their
// count.
int FindNodesOnEdge(const World& world, const EdgeGrid& grid, int a, int b, int plane,
                    EdgeScratch& scratch);

// Removes repeated nodes from the loops and inserts the nodes found on the
// edges; sets nverts. Returns the number of nodes inserted.
int InsertEdgeNodes(World& world, const EdgeGrid& grid);
// Inserts the edge nodes into one face's WVerts loop; returns their number.
int InsertFaceEdgeNodes(const World& world, const EdgeGrid& grid, Face& face, EdgeScratch& scratch);
