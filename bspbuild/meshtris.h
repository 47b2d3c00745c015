// From the faces of one TN1 mesh entity to BSP triangles: planes, corner
// normals from the smoothing groups, shared vertices, and the drop of faces
// too small to have a plane.
#pragma once

#include "bsplevel.h"

#include <string>
#include <vector>

// A face below this area (square units) has no reliable plane and is dropped.
constexpr double DEGENERATE_AREA = 0.001;
// Messages about dropped faces printed before they are only counted.
constexpr int MAX_DEGENERATE_MESSAGES = 10;

// One face row of a TN1 "faces" table, corners as rows of its "vertices".
// Corners run counter-clockwise seen from the face's front, the modelling
// host's convention.
struct MeshFace {
    int corner[3] = {0, 0, 0};
    int row = 0;
    int texture = 0;
    int smoothing_group = 0;
    Vec3 ambient;
    double u[3] = {0.0, 0.0, 0.0};
    double v[3] = {0.0, 0.0, 0.0};
};

// One world or poly entity as read.
struct MeshInput {
    std::string name;
    int entityIndex = -1;
    int castShadows = 1;
    int rcvShadows = 1;
    std::vector<Vec3> positions; // world space, one per "vertices" row
    std::vector<MeshFace> faces;
};

// Appends the triangles of mesh to level, counting the faces it drops.
void AddMeshTriangles(BspLevel& level, const MeshInput& mesh);
