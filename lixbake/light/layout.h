// Light-map layout: the grid of lixels of one face, aligned to its texture
// system, with each lixel's coverage of the face polygon and the point where
// it is lit; and the lixel normals, flat or interpolated from the vertex
// normals. The per-face polygon data lives in objects owned by the caller,
// so faces may be laid out on any thread.
#pragma once

#include "lightmap.h"
#include "world.h"

// Most vertices of a face polygon handled here.
constexpr int MAX_EDGES = 64;
// A lixel whose grid point lies nearer the polygon than this (in texture
// units) is Inside; farther than kNearDistance it is Outside.
constexpr float kInsideDistance = 1.0f / 64.0f;
extern const float kNearDistance; // sqrt(512)
// World units between lixels along an axis of a texture system with
// perpendicular axes, before oversampling.
constexpr float kLixelSize = 16.0f;

// The face polygon in texture space (points (tu, tv, 0) in loop order) and
// its edge data. After orientation a point p is inside when
// Normal[i] . p - Dist[i] <= 0 for every usable edge.
struct FacePolygon {
    int Count = 0;
    Vec3 Points[MAX_EDGES];
    Vec3 Edge[MAX_EDGES];        // Points[i+1] - Points[i]
    float InvLength2[MAX_EDGES]; // 1 / |Edge[i]|^2
    Vec3 Normal[MAX_EDGES];      // unit edge normal
    float Dist[MAX_EDGES];
    // An edge of zero length has no normal: it takes no part in the inside
    // test or the closest-point search.
    bool Usable[MAX_EDGES];
};

// The face loop in world space for the normal interpolation.
struct FaceNormalData {
    int Count = 0;
    Vec3 Points[MAX_EDGES];
    Vec3 Edge[MAX_EDGES];    // Points[j+1] - Points[j]
    float Weight[MAX_EDGES]; // 1 / |Edge[j]|^2, 0 for a vanishing edge
    Vec3 Normals[MAX_EDGES]; // vertex normals
};

// Fills the polygon and edge data from count texture-space points and
// orients the edge normals outwards. Fails the checks "num>=3" and
// "num<=MAX_EDGES" outside 3..MAX_EDGES points.
void BuildFacePolygon(FacePolygon& polygon, const Vec3* points, int num);

// Moves point (texture space) onto the polygon when it lies outside and
// returns the distance it moved; 0 and unchanged when inside.
float ClosestPolygonPoint(const FacePolygon& polygon, Vec3& point);

// The grid lines along u and v of the map LayoutLightMap makes for a face
// with oversampling 1 (none for a bad system); oversampling multiplies both.
void LayoutGridLines(const TextureSystem& system, const Vec3& uvMin, const Vec3& uvMax,
                     double& linesU, double& linesV);

// The grid of a face: origin one lixel below the texture minimum, at least
// two lines each way before oversampling, lixels with texture and world
// positions, the system's ambient colour and their coverage. A bad system
// gives no grid (NumSamples 0) with the origin at the texture minimum. A
// grid of more lixels than an int counts throws std::bad_alloc.
LightMap LayoutLightMap(const TextureSystem& system, const FacePolygon& polygon, const Vec3& uvMin,
                        const Vec3& uvMax, int oversampling);

// Fills the world-space loop data from count positions and vertex normals;
// fails the check "j<MAX_EDGES" beyond MAX_EDGES vertices.
void BuildFaceNormalData(FaceNormalData& data, const Vec3* points, const Vec3* normals, int count);

// The normal at point of the face, blended from the vertex normals: a
// vertex's own normal within 1.0 of it, else the edges' interpolated normals
// weighted by inverse squared distance; faceNormal when nothing applies.
Vec3 InterpolateNormal(const FaceNormalData& data, const Vec3& point, const Vec3& faceNormal);

// Sets the Normal of every lixel of map that is not Outside: faceNormal, or
// the interpolated normal at its Position when data is given.
void SetLixelNormals(LightMap& map, const Vec3& faceNormal, const FaceNormalData* data);

// A map with the grid fields of map (origin, counts) and no lixels, unlit
// state and entries as they are.
LightMap CopyGrid(const LightMap& map);
