// The level of one bspbuild run: the records read from the TN1 world and
// those the compiler derives from them, in the arrays that become the tables
// of the BSP file. Records refer to one another by index (-1 for none).
#pragma once

#include "vecmath.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

struct TR_Entity;

// One row of "vertices": a corner with everything that makes it distinct.
struct BspVertex {
    Vec3 pos;
    Vec3 normal;
    double tu = 0.0, tv = 0.0;
    int texture = 0;
};

// One row of "planes": the points p with Dot(normal, p) == nDotp. The normal
// is stored with its largest component positive.
struct BspPlane {
    Vec3 normal;
    double nDotp = 0.0;
};

// One row of "triangles". Corners run clockwise seen from the triangle's
// front, the side its plane normal points to when normal_agree is 1.
struct BspTriangle {
    int v[3] = {0, 0, 0};
    int plane = 0;
    int normal_agree = 1;
    int texture = 0;
    int smoothing_group = 0;
    int entity_index = -1; // -1 for world geometry, else the poly entity
    int cast_shadows = 1;
    int rcv_shadows = 1;
    Vec3 ambient;
    double area = 0.0;
};

// One row of "BspNodes". The node's own triangles are those on its plane,
// agree first, then disagree; the front subtree (pos_child) and the back
// subtree (neg_child) follow in that order, so a subtree's triangles are the
// contiguous range [start, start + num_children).
struct BspNode {
    int pos_child = -1;
    int neg_child = -1;
    int plane = -1;
    int start = 0;
    int num_agree = 0;
    int num_disagree = 0;
    int num_children = 0; // triangles of the subtree, the node's own included
    Vec3 bbMin, bbMax;
    Vec3 bsCenter;
    double bsRadius = 0.0;
};

// The four triangle ranges of a node as the BSP file holds them. The node
// keeps no triangles in front of or behind its plane (those live in its
// subtrees); its empty front and back ranges sit where they would start.
struct NodeRanges {
    int start_front, num_front, start_agree, num_agree;
    int start_disagree, num_disagree, start_back, num_back;
};
NodeRanges RangesOf(const BspNode& node);

// Bit-exact key of a vertex, for sharing identical corners.
struct VertexKey {
    uint64_t bits[5];
    bool operator==(const VertexKey& other) const;
};
struct VertexKeyHash {
    size_t operator()(const VertexKey& key) const;
};

// Key of a cell of the plane lookup grid.
struct PlaneCell {
    int64_t q[4];
    bool operator==(const PlaneCell& other) const;
};
struct PlaneCellHash {
    size_t operator()(const PlaneCell& cell) const;
};

// Counts printed at the end of a run.
struct BspStats {
    int entities = 0; // after the header
    int worldEntities = 0;
    int polyEntities = 0;
    int keptEntities = 0; // written through unchanged
    int trianglesIn = 0;  // face rows read
    int degenerate = 0;   // dropped: area near zero
    int trianglesOut = 0;
    int splits = 0;    // triangles cut by a splitting plane
    int slivers = 0;   // pieces of cuts dropped: area near zero
    int treeDepth = 0; // nodes on the longest path from the root
    double seconds = 0.0;
};

struct BspLevel {
    std::vector<std::string> textures;
    std::vector<BspVertex> verts;
    std::vector<BspPlane> planes;
    std::vector<BspTriangle> triangles; // in tree order once the tree is built
    std::vector<BspNode> nodes;         // node 0 is the root
    int numPolyEntities = 0;
    // Entities written after the "bsp" entity, in file order: the poly entity
    // records and every entity passed through.
    TR_Entity* outEntities = nullptr;
    BspStats stats;

    // Lookups that keep the arrays free of duplicates while they grow.
    std::unordered_map<std::string, int> textureIndex;
    std::unordered_map<VertexKey, int, VertexKeyHash> vertexIndex;
    std::unordered_map<PlaneCell, std::vector<int>, PlaneCellHash> planeCells;
};

// Index of the texture named name, appended in order of first use.
int FindOrAddTexture(BspLevel& level, const std::string& name);
// Index of the vertex equal to vertex in every field, appended when new.
int FindOrAddVertex(BspLevel& level, const BspVertex& vertex);
