/*
 * Builds small worlds for the tests, either as TN1 text or directly as a MeshInput. Tn1Text writes
 * a header entity and then one entity per mesh through MeshText, which adds the vertex and face
 * tables. One face counter runs through the whole text, and the omit fields of a mesh leave out a
 * table or column to produce malformed input. The remaining functions supply ready-made shapes.
 */
#include "tn1fixture.h"

#include <cstdio>
#include <random>

namespace {

// %G keeps six significant digits, so larger coordinates are rounded in the text: 10069.99 is
// written as 10070.
std::string Number(double value)
{
    char text[32];
    snprintf(text, sizeof text, "%G", value);
    return text;
}

// Nothing is escaped, so neither key nor value may contain a double quote.
std::string Pair(const std::string& key, const std::string& value)
{
    return "    \"" + key + "\" \"" + value + "\"\n";
}

// The order must match the order in which FaceTable pushes its cells, since names and cells are
// paired by position.
const char* const FACE_COLUMNS[] = {"index",     "vert0",     "vert1",
                                    "vert2",     "nx",        "ny",
                                    "nz",        "texture",   "smoothing_group",
                                    "ambient_r", "ambient_g", "ambient_b",
                                    "emmisive",  "u0",        "v0",
                                    "u1",        "v1",        "u2",
                                    "v2"};

std::string VertexTable(const Tn1Mesh& mesh)
{
    std::string text =
        "{\ntable vertices " + std::to_string(mesh.verts.size()) + " 4 index x y z \n";
    for (size_t i = 0; i < mesh.verts.size(); i++) {
        const Vec3& p = mesh.verts[i];
        text += ' ';
        text += std::to_string(mesh.firstIndex + static_cast<int>(i));
        for (float coordinate : {p.x, p.y, p.z})
            text += ' ' + Number(coordinate);
        text += '\n';
    }
    return text + "}\n";
}

// Computes normals and texture coordinates from the positions, so a mesh needs to give just
// corners. Omitting a column drops its name, its cell in each row and one from the column count,
// which keeps the table consistent.
std::string FaceTable(const Tn1Mesh& mesh, int* faceNumber)
{
    std::string header;
    int columns = 0;
    for (const char* column : FACE_COLUMNS)
        if (mesh.omitColumn != column) {
            header += std::string(column) + " ";
            columns++;
        }
    std::string text = "{\ntable faces " + std::to_string(mesh.faces.size()) + " " +
                       std::to_string(columns) + " " + header + "\n";
    for (const auto& face : mesh.faces) {
        auto at = [&](int k) {
            // Rows outside the vertex table (for out-of-range tests) read as the origin.
            return face[k] >= 0 && face[k] < static_cast<int>(mesh.verts.size())
                       ? mesh.verts[face[k]]
                       : Vec3{};
        };
        Vec3 n = TriangleCross(at(0), at(1), at(2));
        double length = Length(n);
        // A face without area keeps the normal 0 0 0 instead of dividing by zero.
        if (length > 0)
            n = n * (1.0 / length);
        std::vector<std::string> cells = {std::to_string((*faceNumber)++)};
        // The index is written as given, even when out of range; the fallback to the origin
        // affects just the computed cells.
        for (int k = 0; k < 3; k++)
            cells.push_back(std::to_string(mesh.firstIndex + face[k]));
        for (double v : {n.x, n.y, n.z})
            cells.push_back(Number(v));
        cells.push_back("stone");
        cells.push_back(std::to_string(mesh.smoothingGroup));
        for (int k = 0; k < 3; k++)
            cells.push_back("0.1");
        cells.push_back("0");
        for (int k = 0; k < 3; k++) {
            cells.push_back(Number(at(k).x / 64));
            cells.push_back(Number(at(k).y / 64));
        }
        std::string row;
        for (size_t k = 0; k < cells.size(); k++)
            if (mesh.omitColumn != FACE_COLUMNS[k])
                row += " " + cells[k];
        text += row + "\n";
    }
    return text + "}\n";
}

// A table that is left out takes its braces with it, and without a face table the face counter
// does not advance.
std::string MeshText(const Tn1Mesh& mesh, int* faceNumber)
{
    std::string text = "{\n";
    if (!mesh.classname.empty())
        text += Pair("classname", mesh.classname);
    text += Pair("name", mesh.name);
    text += Pair("cast_shadows", "1") + Pair("rcv_shadows", "1");
    for (const auto& [key, value] : mesh.userPairs)
        text += Pair(key, value);
    text += Pair("origin", "0 0 0");
    if (mesh.omitTable != "vertices")
        text += VertexTable(mesh);
    if (mesh.omitTable != "faces")
        text += FaceTable(mesh, faceNumber);
    return text + "}\n";
}

} // namespace

// numpoly counts the meshes; extra is appended unchanged and not counted. Face numbers continue
// across meshes: after a mesh of two faces the next one starts at 2.
std::string Tn1Text(const std::vector<Tn1Mesh>& meshes, const std::string& extra)
{
    std::string text = "{\n" + Pair("classname", "maxexport") + Pair("version", "3") +
                       Pair("numpoly", std::to_string(meshes.size())) + "}\n";
    int faceNumber = 0;
    for (const Tn1Mesh& mesh : meshes)
        text += MeshText(mesh, &faceNumber);
    return text + extra;
}

// Both faces run counterclockwise seen from +z for a positive size, so their normals are written
// as 0 0 1. They share the diagonal from corner 0 to corner 2.
Tn1Mesh FloorQuad(double size, double z)
{
    Tn1Mesh mesh;
    mesh.verts = {{0, 0, z}, {size, 0, z}, {size, size, z}, {0, size, z}};
    mesh.faces = {{0, 1, 2}, {0, 2, 3}};
    return mesh;
}

Tn1Mesh RandomTriangles(int count, uint32_t seed, double extent)
{
    // The generator's raw output is the same everywhere; the library's
    // distributions are not.
    std::mt19937 random(seed);
    // Yields steps of extent / 10000 from 0 up to but not including extent: an extent of 1000
    // gives 0.0 to 999.9.
    auto coordinate = [&]() { return extent * static_cast<double>(random() % 10000) / 10000.0; };
    Tn1Mesh mesh;
    mesh.name = "SOUP";
    for (int i = 0; i < count; i++) {
        // A braced list is evaluated left to right, so x, y and z draw from the generator in a
        // fixed order and a seed gives the same mesh everywhere.
        for (int k = 0; k < 3; k++)
            mesh.verts.push_back({coordinate(), coordinate(), coordinate()});
        mesh.faces.push_back({3 * i, 3 * i + 1, 3 * i + 2});
    }
    return mesh;
}

// z is linear in x and y, so the four corners share one plane that fits no axis; the far corner is
// 123.3 above the first. In TN1 text, a large offset leaves fewer digits for the slope, and
// rounding moves the corners slightly off that plane.
Tn1Mesh TiltedQuad(double offset)
{
    Tn1Mesh mesh;
    mesh.name = "TILTED";
    auto corner = [&](double x, double y) {
        return Vec3{offset + x, offset + y, offset + 0.2333 * x + 0.1777 * y};
    };
    mesh.verts = {corner(0, 0), corner(300, 0), corner(300, 300), corner(0, 300)};
    mesh.faces = {{0, 1, 2}, {0, 2, 3}};
    return mesh;
}

// Face indices must be valid for positions, as they are used unchecked. Faces beyond the end of
// smoothingGroups get group 0, so an empty list is enough when groups do not matter.
MeshInput MakeMeshInput(const std::vector<Vec3>& positions,
                        const std::vector<std::array<int, 3>>& faces,
                        const std::vector<int>& smoothingGroups)
{
    MeshInput mesh;
    mesh.name = "TEST";
    mesh.positions = positions;
    for (size_t f = 0; f < faces.size(); f++) {
        MeshFace face;
        face.row = static_cast<int>(f);
        for (int k = 0; k < 3; k++) {
            face.corner[k] = faces[f][k];
            face.u[k] = positions[faces[f][k]].x / 64;
            face.v[k] = positions[faces[f][k]].y / 64;
        }
        face.smoothing_group = f < smoothingGroups.size() ? smoothingGroups[f] : 0;
        mesh.faces.push_back(face);
    }
    return mesh;
}
