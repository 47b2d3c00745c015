/*
 * Builds meshes in memory and writes them, with omni lights, through the table library.
 * WriteTn1World makes one entity list, adds the header, then the meshes and the lights, and passes
 * the list to TR_WriteTRIFile. Faces index vertices within their own mesh, but the written rows
 * use numbers that run across the whole world, so two counters are carried from mesh to mesh.
 * Normals and texture coordinates are not kept in a mesh; they are worked out from the corner
 * positions as each face row is written.
 */
#include "tn1world.h"

#include "tablelib.h"

#include <cmath>
#include <cstdio>
#include <iterator>

namespace {

const char* const VERTEX_COLUMNS[] = {"index", "x", "y", "z"};
// AddMeshEntity appends the 19 values of a face row without naming their columns, so the order
// here and the order of its calls must change together.
const char* const FACE_COLUMNS[] = {"index",     "vert0",     "vert1",
                                    "vert2",     "nx",        "ny",
                                    "nz",        "texture",   "smoothing_group",
                                    "ambient_r", "ambient_g", "ambient_b",
                                    "emmisive",  "u0",        "v0",
                                    "u1",        "v1",        "u2",
                                    "v2"};
constexpr double TEXTURE_UNITS_PER_WORLD = 1.0 / 64;
// Full strength up to the first distance, none beyond the second.
const char* const LIGHT_ATTENUATION = "1000 2000";

TR_Entity* NewEntity(TR_Entity* list)
{
    TR_Entity* entity = nullptr;
    TR_CreateEntity(&entity);
    TR_AddEntity(list, entity);
    return entity;
}

std::string Triple(V3 v)
{
    char text[96];
    std::snprintf(text, sizeof text, "%g %g %g", v.x, v.y, v.z);
    return text;
}

// Takes the cross product of the edges from the first corner to the other two and scales it to
// length 1, so the corner order decides which way the normal points. The face must have an area:
// corners on one line give a length of zero to divide by.
V3 FaceNormal(const Tn1Mesh& mesh, const std::array<int, 3>& f)
{
    V3 n =
        Cross(mesh.vertices[f[1]] - mesh.vertices[f[0]], mesh.vertices[f[2]] - mesh.vertices[f[0]]);
    return n * (1 / Length(n));
}

// One world entity; `base` is the global number of its first vertex and
// `faceNumber` the running number of face rows.
void AddMeshEntity(TR_Entity* list, const Tn1Mesh& mesh, int& base, int& faceNumber)
{
    TR_Entity* entity = NewEntity(list);
    TR_AddEntityKeyValue(entity, "classname", "world");
    TR_AddEntityKeyValue(entity, "name", mesh.name.c_str());
    TR_AddEntityKeyValueInt(entity, "cast_shadows", 1);
    TR_AddEntityKeyValueInt(entity, "rcv_shadows", 1);
    TR_AddEntityKeyValue(entity, "origin", "0 0 0");
    const int nv = static_cast<int>(mesh.vertices.size()), nf = static_cast<int>(mesh.faces.size());
    TR_Table* vertices = TR_AddNamedTable(entity, "vertices", VERTEX_COLUMNS, nv);
    for (int i = 0; i < nv; i++) {
        // A mesh made by BoxMesh has 24 vertices, so in the next mesh vertex 0 gets number 24 and
        // a face index 2 is written as 26.
        TR_AddRowInt(vertices, i, base + i);
        for (double c : {mesh.vertices[i].x, mesh.vertices[i].y, mesh.vertices[i].z})
            TR_AddRowFloat(vertices, i, static_cast<float>(c));
    }
    TR_Table* faces = TR_AddNamedTable(entity, "faces", FACE_COLUMNS, nf);
    for (int i = 0; i < nf; i++) {
        const auto& f = mesh.faces[i];
        V3 n = FaceNormal(mesh, f);
        TR_AddRowInt(faces, i, faceNumber++);
        for (int k = 0; k < 3; k++)
            TR_AddRowInt(faces, i, base + f[k]);
        for (double c : {n.x, n.y, n.z})
            TR_AddRowFloat(faces, i, static_cast<float>(c));
        TR_AddRowValue(faces, i, mesh.texture.c_str());
        TR_AddRowInt(faces, i, 0);
        for (int k = 0; k < 3; k++)
            TR_AddRowFloat(faces, i, static_cast<float>(mesh.ambient));
        TR_AddRowFloat(faces, i, 0.0f);
        for (int k = 0; k < 3; k++) {
            double u, v;
            // The coordinates depend on the face's normal, so a vertex shared by two faces can
            // have a different pair in each; that is why they stand in the face row.
            StandardUv(mesh.vertices[f[k]], n, u, v);
            TR_AddRowFloat(faces, i, static_cast<float>(u));
            TR_AddRowFloat(faces, i, static_cast<float>(v));
        }
    }
    // Moves on only after the face rows, which still add this mesh's own base to their indices.
    base += nv;
}

void AddLight(TR_Entity* list, const Tn1Light& light)
{
    TR_Entity* entity = NewEntity(list);
    TR_AddEntityKeyValue(entity, "name", light.name.c_str());
    TR_AddEntityKeyValue(entity, "classname", "thing");
    TR_AddEntityKeyValue(entity, "thingtype", "OMNILIGHT");
    TR_AddEntityKeyValue(entity, "color", "1 1 1");
    TR_AddEntityKeyValueFloat(entity, "intensity", static_cast<float>(light.intensity));
    TR_AddEntityKeyValue(entity, "attenuation", LIGHT_ATTENUATION);
    TR_AddEntityKeyValue(entity, "normal", "1 0 0");
    TR_AddEntityKeyValue(entity, "origin", Triple(light.origin).c_str());
}

// The header's extents: the box around every vertex and light.
void AddHeader(TR_Entity* list, const std::vector<Tn1Mesh>& meshes,
               const std::vector<Tn1Light>& lights)
{
    // The limits start inverted so that the first point replaces both; at least one vertex or
    // light is needed for meaningful extents.
    V3 lo{1e30, 1e30, 1e30}, hi{-1e30, -1e30, -1e30};
    auto extend = [&](V3 p) {
        lo = {std::fmin(lo.x, p.x), std::fmin(lo.y, p.y), std::fmin(lo.z, p.z)};
        hi = {std::fmax(hi.x, p.x), std::fmax(hi.y, p.y), std::fmax(hi.z, p.z)};
    };
    for (const Tn1Mesh& mesh : meshes)
        for (V3 p : mesh.vertices)
            extend(p);
    for (const Tn1Light& light : lights)
        extend(light.origin);
    TR_Entity* header = NewEntity(list);
    TR_AddEntityKeyValue(header, "classname", "maxexport");
    TR_AddEntityKeyValue(header, "version", "3");
    // Counts meshes and lights, not faces: two meshes and a light give 3.
    TR_AddEntityKeyValueInt(header, "numpoly", static_cast<int>(meshes.size() + lights.size()));
    TR_AddEntityKeyValueFloat(header, "xDelta", static_cast<float>(hi.x - lo.x));
    TR_AddEntityKeyValueFloat(header, "yDelta", static_cast<float>(hi.y - lo.y));
    TR_AddEntityKeyValueFloat(header, "zDelta", static_cast<float>(hi.z - lo.z));
}

} // namespace

// Drops the axis where the normal is largest in size and maps the other two. On equal sizes x is
// dropped before y, and y before z. With normal (1, 0, 0) the point (128, 64, 32) gives u = 64 /
// 64 = 1 and v = 32 / 64 = 0.5.
void StandardUv(V3 point, V3 normal, double& u, double& v)
{
    double ax = std::fabs(normal.x), ay = std::fabs(normal.y), az = std::fabs(normal.z);
    double s = point.x, t = point.y;
    if (ax >= ay && ax >= az)
        s = point.y, t = point.z;
    else if (ay >= az)
        s = point.x, t = point.z;
    u = s * TEXTURE_UNITS_PER_WORLD;
    v = t * TEXTURE_UNITS_PER_WORLD;
}

// Adds four new vertices even where a neighbour has the same corners, and splits the quad from a
// to c. In a mesh that already has 4 vertices the new faces are 4, 5, 6 and 4, 6, 7.
void AddQuad(Tn1Mesh& mesh, V3 a, V3 b, V3 c, V3 d)
{
    const int first = static_cast<int>(mesh.vertices.size());
    mesh.vertices.insert(mesh.vertices.end(), {a, b, c, d});
    mesh.faces.push_back({first, first + 1, first + 2});
    mesh.faces.push_back({first, first + 2, first + 3});
}

// Needs lo below hi on each axis; swapping them on one axis mirrors the box and turns its sides
// inward.
Tn1Mesh BoxMesh(const std::string& name, const std::string& texture, AxisBox box)
{
    Tn1Mesh mesh{name, texture, 0.0, {}, {}};
    auto corner = [&](int i) {
        return V3{
            i & 1 ? box.hi.x : box.lo.x, i & 2 ? box.hi.y : box.lo.y, i & 4 ? box.hi.z : box.lo.z};
    };
    // Corner numbers (bit 0: x, bit 1: y, bit 2: z) of each side,
    // counter-clockwise seen from outside.
    const int sides[6][4] = {
        {0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& s : sides)
        AddQuad(mesh, corner(s[0]), corner(s[1]), corner(s[2]), corner(s[3]));
    return mesh;
}

void WriteTn1World(const std::string& path, const std::vector<Tn1Mesh>& meshes,
                   const std::vector<Tn1Light>& lights)
{
    TR_Entity* list = nullptr;
    TR_CreateEntity(&list);
    AddHeader(list, meshes, lights);
    int base = 0, faceNumber = 0;
    for (const Tn1Mesh& mesh : meshes)
        AddMeshEntity(list, mesh, base, faceNumber);
    for (const Tn1Light& light : lights)
        AddLight(list, light);
    TR_WriteTRIFile(path.c_str(), list);
}
