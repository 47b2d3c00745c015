/*
 * Keeps the mesh's counts in step with its arrays and derives normals and bounds from them. The
 * counts drive the loops, so sizes should change through the resize methods. Normals are a
 * snapshot: buildRenderNormals must run again after vertices or faces change.
 */
#include "mesh.h"

void Mesh::resizeVerts(int n)
{
    numVerts = n;
    verts.resize(n);
}

void Mesh::resizeFaces(int n)
{
    numFaces = n;
    faces.resize(n);
    // Keeps one texture face per face. Resizing to 0 empties tvFace, so growing again leaves the
    // mesh without texture faces until setTextureFaces is called.
    if (!tvFace.empty())
        tvFace.resize(n);
}

void Mesh::resizeTVerts(int n)
{
    numTVerts = n;
    tVerts.resize(n);
}

void Mesh::setTextureFaces(bool present)
{
    tvFace.assign(present ? numFaces : 0, TextureFace());
}

void Mesh::buildRenderNormals()
{
    faceNormals.assign(numFaces, Point3());
    rVerts.assign(numVerts, VertexNormals());
    for (int f = 0; f < numFaces; ++f) {
        const Face& face = faces[f];
        Point3 a = verts[face.v[0]], b = verts[face.v[1]], c = verts[face.v[2]];
        // Corners (0,0,0), (1,0,0), (0,1,0) give edges (1,0,0) and (-1,1,0), hence the normal
        // (0,0,1). Vertex indices are not checked and must be below numVerts.
        faceNormals[f] = Normalize(CrossProd(b - a, c - b));
    }
    // Faces that share a smoothing bit around a vertex share its normal;
    // a face without smoothing groups contributes to none.
    for (int f = 0; f < numFaces; ++f) {
        const Face& face = faces[f];
        if (face.smoothingGroup == 0)
            continue;
        for (DWORD v : face.v) {
            std::vector<RenderNormal>& list = rVerts[v].normals;
            RenderNormal* shared = nullptr;
            for (RenderNormal& n : list)
                if (n.smoothingGroup & face.smoothingGroup) {
                    shared = &n;
                    break;
                }
            if (!shared) {
                list.push_back(RenderNormal());
                shared = &list.back();
            }
            // Widening the mask lets later faces join through another bit: after faces with groups
            // 1 and 3, a face with group 2 shares the same normal.
            shared->smoothingGroup |= face.smoothingGroup;
            shared->normal += faceNormals[f];
        }
    }
    // Normalised only after all faces are summed, so each face weighs the same whatever its area.
    for (VertexNormals& rv : rVerts)
        for (RenderNormal& n : rv.normals)
            n.normal = Normalize(n.normal);
}

Box3 Mesh::getBoundingBox(const Matrix3* tm) const
{
    Box3 box;
    for (int i = 0; i < numVerts; ++i)
        box += tm ? verts[i] * *tm : verts[i];
    return box;
}
