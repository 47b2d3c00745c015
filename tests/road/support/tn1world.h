// Small TN1 worlds built in code and written with the table writer as the
// exporter writes a level: world meshes with standard-scale texture
// coordinates, and omni lights.
#pragma once

#include "roadmath.h"

#include <array>
#include <string>
#include <vector>

struct AxisBox {
    V3 lo, hi;
};

struct Tn1Mesh {
    std::string name;
    std::string texture;
    double ambient = 0;
    std::vector<V3> vertices;
    std::vector<std::array<int, 3>> faces; // counter-clockwise seen from the front
};

struct Tn1Light {
    std::string name;
    V3 origin;
    double intensity;
};

// Texture coordinates of a point of a face: one unit every 64 world units
// along the two world axes the face lies across most.
void StandardUv(V3 point, V3 normal, double& u, double& v);

// Appends a quad of four corners, counter-clockwise seen from the front, as
// two faces.
void AddQuad(Tn1Mesh& mesh, V3 a, V3 b, V3 c, V3 d);
// A closed box, every side facing out.
Tn1Mesh BoxMesh(const std::string& name, const std::string& texture, AxisBox box);

// Writes the header, the meshes (as world entities) and the lights. The
// lights are white and reach 1000 units at full strength.
void WriteTn1World(const std::string& path, const std::vector<Tn1Mesh>& meshes,
                   const std::vector<Tn1Light>& lights);
