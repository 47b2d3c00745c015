// A TN3 lit world and its TB3 companion read back through the table reader:
// what mapcook is handed, and the light maps with their place in the world.
#pragma once

#include "roadmath.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct LitPlane {
    V3 normal;
    double dist;
};

struct LitTextureSystem {
    int bad;
    V3 M, N, P;
};

struct LitLightMap {
    int bad;
    double originU, originV;
    V3 origin;
    int samplesU, samplesV;
    int bin; // "ostr_bin"
};

struct LitFace {
    int plane, texture, textureSystem, lightMap, normal_agree, nverts;
    std::vector<int> wverts; // world vertices in loop order
};

struct LitDimmerMap {
    int dimmer, lightMap, bin;
};

// A node of the lit tree: its links after pruning and the output face
// ranges, front, agree, disagree, back.
struct LitNode {
    int pos_child, neg_child, plane;
    int faceStart[4], faceNum[4];
    int faceNumChildren;
};

struct LitPolyEntity {
    int start_face, num_face;
};

struct LitRecord {
    int start, length;
};

using KeyPairs = std::vector<std::pair<std::string, std::string>>;

struct LitFile {
    KeyPairs keys; // of the "bsp-faces-light" entity
    int textures = 0, vertices = 0, dimmers = 0;
    std::vector<LitNode> nodes;
    std::vector<LitPolyEntity> polyEntities;
    std::vector<V3> worldVertices;
    std::vector<LitPlane> planes;
    std::vector<LitTextureSystem> systems;
    std::vector<LitLightMap> lightMaps;
    std::vector<LitFace> faces;
    std::vector<LitDimmerMap> dimmerMaps;
    // The companion's index table and bytes.
    std::vector<LitRecord> records;
    std::vector<uint8_t> companion;
    // Key-value pairs of every "actor" and "polyentity" entity, in file order.
    std::vector<KeyPairs> actors;

    // The value of a key of the lit-world entity, -1 when absent.
    int Count(const char* key) const;
    // The bytes of companion record `bin`; throws when it lies outside.
    std::vector<uint8_t> Record(int bin) const;
};

// Reads `tn3Path` and the companion beside it; throws on a missing entity,
// table or column.
LitFile ReadLitFile(const std::string& tn3Path);

// Where the grid point (column k, row r) of a face's light map lies in the
// world: the light map's origin moved along the axes of its texture system,
// one lixel (16 world units on a standard-scale system) per step.
V3 LixelPosition(const LitFile& lit, const LitFace& face, int k, int r);
// The world point of texture coordinates (u, v) on a face's texture system.
V3 TexturePoint(const LitFile& lit, const LitFace& face, double u, double v);
// The face normal: its plane's, turned when the face disagrees with it.
V3 FaceNormal(const LitFile& lit, const LitFace& face);
double FaceDist(const LitFile& lit, const LitFace& face);
// Whether a point of the face's plane lies inside its polygon or within
// `tolerance` of its boundary.
bool FaceContains(const LitFile& lit, const LitFace& face, V3 point, double tolerance);
