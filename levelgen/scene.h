// The generated level as the modelling host would hold it: a list of nodes
// in collection order, each a mesh (world geometry or a poly entity) or a
// placed object (light, camera, dummy). Positions are in world space.
#pragma once

#include "vecmath.h"

#include <string>
#include <utility>
#include <vector>

// One triangle of a mesh: corners counter-clockwise seen from the front,
// as the host keeps them, each with its texture coordinates.
struct GenFace {
    int v[3] = {0, 0, 0};
    double u[3] = {0.0, 0.0, 0.0};
    double t[3] = {0.0, 0.0, 0.0}; // v coordinate of each corner
    Vec3 normal;
    std::string texture;
    int smoothing_group = 0;
    double ambient = 0.0; // grey ambient colour of the material
};

struct GenMesh {
    std::vector<Vec3> vertices;
    std::vector<GenFace> faces;
};

enum class NodeKind { WorldMesh, PolyMesh, OmniLight, SpotLight, Camera, Dummy };

struct GenLight {
    double color[3] = {1.0, 1.0, 1.0};
    double intensity = 1.0;
    double attenuation[2] = {0.0, 0.0};
    Vec3 direction;                      // spot lights: the node's -Z axis
    double hotspot = 0.0, falloff = 0.0; // spot cone angles, degrees
    double aspect = 0.0;                 // rectangular spots only; 0 for round
};

struct GenNode {
    NodeKind kind = NodeKind::WorldMesh;
    std::string name;          // as exported: upper case, no blanks
    Vec3 origin;               // translation of the node transform
    Vec3 xAxis{1.0, 0.0, 0.0}; // the node's +X axis ("normal")
    int castShadows = 1, rcvShadows = 1;
    std::vector<std::pair<std::string, std::string>> userPairs;
    GenMesh mesh;   // meshes only
    GenLight light; // lights only
};

struct Scene {
    std::vector<GenNode> nodes;
};
