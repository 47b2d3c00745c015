// The host's triangle mesh: vertices, faces with smoothing groups and
// material numbers, texture vertices and faces, and the normals the host
// computes for rendering.
#pragma once

#include <vector>

#include "geom.h"
#include "hosttypes.h"

typedef WORD MtlID;

struct Face {
    DWORD v[3] = {0, 0, 0};  // vertex indices
    DWORD smGroup = 0;       // smoothing-group bit set
    MtlID matID = 0;         // material number
    DWORD getSmGroup() const { return smGroup; }
    MtlID getMatID() const { return matID; }
};

struct TVFace {
    DWORD t[3] = {0, 0, 0};  // texture vertex indices
};

// One render normal of a vertex: the normal shared by the faces of one
// smoothing group around the vertex.
struct RNormal {
    Point3 normal;
    DWORD smGroup = 0;
    const Point3& getNormal() const { return normal; }
    DWORD getSmGroup() const { return smGroup; }
};

// Render data of one vertex: one normal per smoothing group that meets at
// the vertex (none when only unsmoothed faces use it).
struct RVertex {
    std::vector<RNormal> rn;
    int NormalCount() const { return static_cast<int>(rn.size()); }
};

class Mesh {
public:
    int numVerts = 0;
    int numFaces = 0;
    int numTVerts = 0;
    std::vector<Point3> verts;
    std::vector<Face> faces;
    std::vector<Point3> tVerts;   // u, v, w
    std::vector<TVFace> tvFace;   // empty, or one per face

    void setNumVerts(int n);
    void setNumFaces(int n);
    void setNumTVerts(int n);
    // Gives the mesh texture faces (one per face) or removes them (false).
    void setNumTVFaces(bool present);
    bool hasTextureFaces() const { return !tvFace.empty(); }

    // Computes the face normals and the per-vertex render normals.
    void buildRenderNormals();
    // Unit normal of face f from the last buildRenderNormals (zero for a
    // degenerate face); the front is the side from which the corners run
    // counter-clockwise.
    const Point3& getFaceNormal(int f) const { return faceNormals[f]; }
    const RVertex& getRVert(int v) const { return rVerts[v]; }
    MtlID getFaceMtlIndex(int f) const { return faces[f].matID; }
    // Bounds of the vertices, transformed by tm when it is not null.
    Box3 getBoundingBox(const Matrix3* tm = nullptr) const;

private:
    std::vector<Point3> faceNormals;
    std::vector<RVertex> rVerts;
};
