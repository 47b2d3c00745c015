#include "mesh.h"

void Mesh::setNumVerts(int n)
{
    numVerts = n;
    verts.resize(n);
}

void Mesh::setNumFaces(int n)
{
    numFaces = n;
    faces.resize(n);
    if (!tvFace.empty())
        tvFace.resize(n);
}

void Mesh::setNumTVerts(int n)
{
    numTVerts = n;
    tVerts.resize(n);
}

void Mesh::setNumTVFaces(bool present)
{
    tvFace.assign(present ? numFaces : 0, TVFace());
}

void Mesh::buildRenderNormals()
{
    faceNormals.assign(numFaces, Point3());
    rVerts.assign(numVerts, RVertex());
    for (int f = 0; f < numFaces; ++f) {
        const Face& face = faces[f];
        Point3 a = verts[face.v[0]], b = verts[face.v[1]], c = verts[face.v[2]];
        faceNormals[f] = Normalize(CrossProd(b - a, c - b));
    }
    // Faces that share a smoothing bit around a vertex share its normal;
    // a face without smoothing groups contributes to none.
    for (int f = 0; f < numFaces; ++f) {
        const Face& face = faces[f];
        if (face.smGroup == 0)
            continue;
        for (DWORD v : face.v) {
            std::vector<RNormal>& list = rVerts[v].rn;
            RNormal* shared = nullptr;
            for (RNormal& n : list)
                if (n.smGroup & face.smGroup) {
                    shared = &n;
                    break;
                }
            if (!shared) {
                list.push_back(RNormal());
                shared = &list.back();
            }
            shared->smGroup |= face.smGroup;
            shared->normal += faceNormals[f];
        }
    }
    for (RVertex& rv : rVerts)
        for (RNormal& n : rv.rn)
            n.normal = Normalize(n.normal);
}

Box3 Mesh::getBoundingBox(const Matrix3* tm) const
{
    Box3 box;
    for (int i = 0; i < numVerts; ++i)
        box += tm ? verts[i] * *tm : verts[i];
    return box;
}
