// The BSP tree: each node splits its triangles by the plane of some of them,
// keeps those on the plane and hands the rest to its front and back subtrees,
// cutting the triangles that straddle it.
#pragma once

#include "bsplevel.h"

#include <limits>

// Most triangles one node list may hold: the light compiler stops at 2000.
constexpr int MAX_NODE_TRIANGLES = 1999;
// Planes tried as splitter at one node.
constexpr int MAX_SPLITTER_CANDIDATES = 32;
// Triangles a candidate is scored against at most (an even sample of them).
constexpr int MAX_SCORED_TRIANGLES = 2048;
// Weight of one cut triangle against one triangle of imbalance.
constexpr int SPLIT_WEIGHT = 8;

// No bound on the triangles of a tree.
constexpr long kNoTriangleLimit = std::numeric_limits<long>::max();

// Builds the tree over level.triangles, which it reorders into tree order
// (see BspNode) and extends by the pieces of cut triangles; fills
// level.nodes, the tree depth and the split count. A level without
// triangles gets one empty root node. Cut pieces multiply where triangles
// pass through one another instead of bounding solids; once the tree's
// triangles (placed and still to place) pass maxTriangles the build stops
// and returns false, with the count reached in level.stats.trianglesOut
// and the level left part way.
bool BuildBspTree(BspLevel& level, long maxTriangles = kNoTriangleLimit);

// Index of the plane, among those of tris, that splits them best: few cuts,
// balanced sides, no node list over MAX_NODE_TRIANGLES where avoidable. In
// a set of at most MAX_SCORED_TRIANGLES whose sampled candidates all cut
// something, the most balanced plane that cuts nothing wins if there is one.
int ChooseSplitter(const BspLevel& level, const std::vector<BspTriangle>& tris);
