// Test support: small TN1 worlds written as text, independent of the table
// writer, with a way to leave out a table, a column or a value.
#pragma once

#include "meshtris.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct Tn1Mesh {
    std::string name = "BOX";
    std::string classname = "world"; // "" leaves the pair out
    std::vector<Vec3> verts;
    std::vector<std::array<int, 3>> faces; // vertex rows, counter-clockwise from the front
    int firstIndex = 0;                    // "index" of the first vertex row
    int smoothingGroup = 0;
    std::string omitTable;  // "vertices" or "faces": left out
    std::string omitColumn; // a column of "faces" left out
    std::vector<std::pair<std::string, std::string>> userPairs;
};

// A TN1 world text: the "maxexport" header, the meshes, then extra entity
// text as given. Lines end in "\n" (CrLfText makes them CR LF).
std::string Tn1Text(const std::vector<Tn1Mesh>& meshes, const std::string& extra = "");
// A unit quad at height z facing +z as a two-face mesh.
Tn1Mesh FloorQuad(double size, double z);
// count triangles with corners anywhere in the cube 0..extent, the same for
// a seed on every machine: a soup whose triangles pass through one another.
Tn1Mesh RandomTriangles(int count, uint32_t seed, double extent);
// A 300-unit quad on a sloping plane, its first corner at (offset, offset,
// offset).
Tn1Mesh TiltedQuad(double offset);

// A mesh input of the given faces for AddMeshTriangles, with u = x / 64 and
// v = y / 64 at every corner.
MeshInput MakeMeshInput(const std::vector<Vec3>& positions,
                        const std::vector<std::array<int, 3>>& faces,
                        const std::vector<int>& smoothingGroups);
