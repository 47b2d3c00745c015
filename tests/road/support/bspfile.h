// A BSP table file read back through the table reader, and the checks that
// make it a sound input for the light compiler.
#pragma once

#include "roadmath.h"

#include <string>
#include <vector>

struct BspFileVertex {
    V3 position, normal;
    double tu, tv;
    int texture;
};

struct BspFilePlane {
    V3 normal;
    double dist;
};

struct BspFileTriangle {
    int corner[3];
    int plane, texture, normal_agree, entity_index;
    double area;
};

// The four triangle ranges of a node, in the file's column order.
enum BspRange { RANGE_FRONT, RANGE_AGREE, RANGE_DISAGREE, RANGE_BACK, RANGE_COUNT };

struct BspFileNode {
    int pos_child, neg_child, plane, solid;
    V3 bbMin, bbMax, bsCenter;
    double bsRadius;
    int start[RANGE_COUNT], num[RANGE_COUNT];
    int num_children;
};

struct BspFile {
    std::string version;
    int numPolyEntities = 0;
    int textures = 0;
    std::vector<BspFileVertex> vertices;
    std::vector<BspFilePlane> planes;
    std::vector<BspFileTriangle> triangles;
    std::vector<BspFileNode> nodes;
    // "polyentityindex" of each "polyentity" entity, in file order.
    std::vector<int> polyEntityIndices;
    // Class names of the other entities, in file order.
    std::vector<std::string> otherClasses;
};

// Reads the file; throws when it lacks the "bsp" entity, a table or a column.
BspFile ReadBspFile(const std::string& path);

// Every fault of the file as one line each: indices out of range, corners
// off their plane, triangles in no range or in two, subtrees on the wrong
// side of their parent's plane, bounds and counts that do not hold their
// subtree. `tolerance` allows for the six digits the file keeps.
std::vector<std::string> CheckBspFile(const BspFile& bsp, double tolerance);
