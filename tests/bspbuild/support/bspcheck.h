// Test support: a BSP table file read back into plain arrays, and the checks
// every BSP file must pass (indices in range, a valid tree, planes through
// their triangles, bounds that enclose).
#pragma once

#include "bsplevel.h"

#include <string>
#include <vector>

struct CheckedNode {
    int pos_child = -1, neg_child = -1, plane = -1, solid = 0;
    double bbMin[3] = {0, 0, 0}, bbMax[3] = {0, 0, 0}, center[3] = {0, 0, 0}, radius = 0;
    int start_front = 0, num_front = 0, start_agree = 0, num_agree = 0;
    int start_disagree = 0, num_disagree = 0, start_back = 0, num_back = 0, num_children = 0;
};

struct CheckedBsp {
    int version = 0;
    int numPolyEntities = 0;
    std::vector<std::string> textures;
    std::vector<BspVertex> verts;
    std::vector<BspPlane> planes;
    std::vector<BspTriangle> triangles;
    std::vector<CheckedNode> nodes;
    // The entities after the "bsp" one, each as its key/value pairs.
    std::vector<std::vector<std::pair<std::string, std::string>>> others;
};

// Reads the BSP file at path (a missing table or column fails the test).
CheckedBsp ReadBspFile(const std::string& path);
// The same arrays from a level in memory, as the writer would store them.
CheckedBsp FromLevel(const BspLevel& level);
// Every rule the file breaks, one line each; empty when it is sound.
// tolerance is the distance a corner may lie off a plane it should be on.
std::vector<std::string> CheckBsp(const CheckedBsp& bsp, double tolerance);
// Nodes on the longest path from the root.
int TreeDepth(const CheckedBsp& bsp);
