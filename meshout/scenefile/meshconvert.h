// Turning the importer's meshes of one node into the host's triangle mesh:
// positions welded by value (the host keeps geometry and texture vertices
// apart), texture coordinates per corner, material numbers per face, and
// smoothing groups read off the shared vertex normals.
#pragma once

#include <vector>

#include <assimp/mesh.h>

#include "host/geom.h"
#include "host/mesh.h"

struct MeshPart {
    const aiMesh* mesh;
    int mtlIndex; // the faces' material number in the host mesh
};

// The parts as one host mesh, every position and normal taken through
// toHost (rotation and scale, no translation). Faces that are not
// triangles are left out.
Mesh ConvertMeshParts(const std::vector<MeshPart>& parts, const Matrix3& toHost);

// Smoothing groups from corner normals: a face whose corner normals all
// equal its own normal is flat (group 0); the other faces that meet at a
// vertex with the same normal form one smooth patch, and patches that
// touch get different groups. cornerNormals holds three per face.
void AssignSmoothingGroups(Mesh& mesh, const std::vector<Point3>& cornerNormals);
