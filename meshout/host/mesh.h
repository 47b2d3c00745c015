// The host's triangle mesh: vertices, faces with smoothing groups and
// material numbers, texture vertices and faces, and the normals the host
// computes for rendering.
#pragma once

#include <vector>

#include "geom.h"
#include "hosttypes.h"

typedef WORD MtlIndex;

struct Face {
    DWORD v[3] = {0, 0, 0};   // vertex indices
    DWORD smoothingGroup = 0; // smoothing-group bit set
    MtlIndex mtlIndex = 0;    // material number
    DWORD getSmoothingGroup() const { return smoothingGroup; }
    MtlIndex getMtlIndex() const { return mtlIndex; }
};

struct TextureFace {
    DWORD t[3] = {0, 0, 0}; // texture vertex indices
};

// One render normal of a vertex: the normal shared by the faces of one
// smoothing group around the vertex.
struct RenderNormal {
    Point3 normal;
    DWORD smoothingGroup = 0;
    const Point3& getNormal() const { return normal; }
    DWORD getSmoothingGroup() const { return smoothingGroup; }
};

// Render data of one vertex: one normal per smoothing group that meets at
// the vertex (none when only unsmoothed faces use it).
struct VertexNormals {
    std::vector<RenderNormal> normals;
    int NormalCount() const { return static_cast<int>(normals.size()); }
};

class Mesh {
public:
    int numVerts = 0;
    int numFaces = 0;
    int numTVerts = 0;
    std::vector<Point3> verts;
    std::vector<Face> faces;
    std::vector<Point3> tVerts;      // u, v, w
    std::vector<TextureFace> tvFace; // empty, or one per face

    void resizeVerts(int n);
    void resizeFaces(int n);
    void resizeTVerts(int n);
    // Gives the mesh texture faces (one per face) or removes them (false).
    void setTextureFaces(bool present);
    bool hasTextureFaces() const { return !tvFace.empty(); }

    // Computes the face normals and the per-vertex render normals.
    void buildRenderNormals();
    // Unit normal of face f from the last buildRenderNormals (zero for a
    // degenerate face); the front is the side from which the corners run
    // counter-clockwise.
    const Point3& getFaceNormal(int f) const { return faceNormals[f]; }
    const VertexNormals& getVertexNormals(int v) const { return rVerts[v]; }
    MtlIndex getFaceMtlIndex(int f) const { return faces[f].mtlIndex; }
    // Bounds of the vertices, transformed by tm when it is not null.
    Box3 getBoundingBox(const Matrix3* tm = nullptr) const;

private:
    std::vector<Point3> faceNormals;
    std::vector<VertexNormals> rVerts;
};
