/*
 * Writes a small table file holding a header, a floor, an optional crate and a lamp. Meshes are
 * first built in memory as corner and face lists, then turned into one entity each with a vertex
 * table and a face table. Vertex and face numbers run on from one mesh to the next through two
 * counters that WriteShadowWorld owns and AddMeshEntity advances, so the meshes must be added in
 * the order their numbers should take.
 */
#include "shadowworld.h"

#include "tablelib.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <vector>

namespace {

const char* const VERTEX_COLUMNS[] = {"index", "x", "y", "z"};
const char* const FACE_COLUMNS[] = {"index", "vert0", "vert1", "vert2", "nx", "ny", "nz", "texture",
                                    "smoothing_group", "ambient_r", "ambient_g", "ambient_b", "emmisive",
                                    "u0", "v0", "u1", "v1", "u2", "v2"};
// Texture coordinates grow by one every 64 world units.
constexpr double TEXTURE_UNITS_PER_WORLD = 1.0 / 64;

// Face corners index this mesh's own vertices from 0; the file's global numbers are made only when
// the mesh is written.
struct Mesh {
    const char* name;
    const char* texture;
    double ambient;
    std::vector<V3> vertices;
    std::vector<std::array<int, 3>> faces;  // counter-clockwise seen from the front
};

// `count` must equal the length of `columns`, which is a bare pointer here; the column count is
// set before the names that fill those positions.
TR_Table* AddTable(TR_Entity* entity, const char* name, const char* const* columns, int count, int rows)
{
    TR_Table* table = nullptr;
    TR_CreateTable(&table);
    TR_AddEntityTable(entity, table);
    TR_SetTableName(table, name);
    SetTableColumns(table, count);
    for (int c = 0; c < count; c++)
        TR_SetColumnName(table, c, columns[c]);
    SetTableRows(table, rows);
    return table;
}

std::string Triple(V3 v)
{
    char text[96];
    std::snprintf(text, sizeof text, "%g %g %g", v.x, v.y, v.z);
    return text;
}

// Standard-scale mapping along the two world axes the face lies across.
void FaceUv(V3 p, V3 normal, double& u, double& v)
{
    double ax = std::fabs(normal.x), ay = std::fabs(normal.y);
    // A face looking up or down keeps x and y; the floor point (192, 96, 0) gets u = 3 and v =
    // 1.5.
    double s = p.x, t = p.y;
    // The largest normal component picks the axis to drop, and a tie goes to x before y before z.
    if (ax >= ay && ax >= std::fabs(normal.z))
        s = p.y, t = p.z;
    else if (ay >= std::fabs(normal.z))
        s = p.x, t = p.z;
    u = s * TEXTURE_UNITS_PER_WORLD;
    v = t * TEXTURE_UNITS_PER_WORLD;
}

// One mesh entity; `base` is the global number of its first vertex and
// `faceNumber` the running number of face rows.
void AddMeshEntity(TR_Entity* list, const Mesh& mesh, int& base, int& faceNumber)
{
    TR_Entity* entity = nullptr;
    TR_CreateEntity(&entity);
    TR_AddEntity(list, entity);
    TR_AddEntityKeyValue(entity, "classname", "world");
    TR_AddEntityKeyValue(entity, "name", mesh.name);
    TR_AddEntityKeyValueInt(entity, "cast_shadows", 1);
    TR_AddEntityKeyValueInt(entity, "rcv_shadows", 1);
    TR_AddEntityKeyValue(entity, "origin", "0 0 0");
    int nv = static_cast<int>(mesh.vertices.size()), nf = static_cast<int>(mesh.faces.size());
    TR_Table* vertices = AddTable(entity, "vertices", VERTEX_COLUMNS, 4, nv);
    for (int i = 0; i < nv; i++) {
        TR_AddRowInt(vertices, i, base + i);
        for (double c : {mesh.vertices[i].x, mesh.vertices[i].y, mesh.vertices[i].z})
            TR_AddRowFloat(vertices, i, static_cast<float>(c));
    }
    TR_Table* faces = AddTable(entity, "faces", FACE_COLUMNS, 19, nf);
    for (int i = 0; i < nf; i++) {
        const auto& f = mesh.faces[i];
        V3 p[3] = {mesh.vertices[f[0]], mesh.vertices[f[1]], mesh.vertices[f[2]]};
        // Counter-clockwise corners make this product point out of the front; three corners on one
        // line would give length 0 and no usable normal.
        V3 n = Cross(p[1] - p[0], p[2] - p[0]);
        n = n * (1 / Length(n));
        // Cells are appended left to right, so the calls below must keep the order of
        // FACE_COLUMNS: 1 + 3 + 3 + 1 + 1 + 3 + 1 + 6 = 19.
        TR_AddRowInt(faces, i, faceNumber++);
        for (int k = 0; k < 3; k++)
            TR_AddRowInt(faces, i, base + f[k]);
        for (double c : {n.x, n.y, n.z})
            TR_AddRowFloat(faces, i, static_cast<float>(c));
        TR_AddRowValue(faces, i, mesh.texture);
        TR_AddRowInt(faces, i, 0);
        for (int k = 0; k < 3; k++)
            TR_AddRowFloat(faces, i, static_cast<float>(mesh.ambient));
        TR_AddRowFloat(faces, i, 0.0f);
        for (int k = 0; k < 3; k++) {
            double u, v;
            FaceUv(p[k], n, u, v);
            TR_AddRowFloat(faces, i, static_cast<float>(u));
            TR_AddRowFloat(faces, i, static_cast<float>(v));
        }
    }
    // Advanced only after the faces, which still need this mesh's own base; after the floor it is
    // 12, the crate's first vertex.
    base += nv;
}

Mesh FloorMesh()
{
    Mesh mesh{"FLOOR", "floor", SHADOW_FLOOR_AMBIENT, {}, {}};
    const int columns = std::size(SHADOW_FLOOR_XS), rows = std::size(SHADOW_FLOOR_YS);
    for (double y : SHADOW_FLOOR_YS)
        for (double x : SHADOW_FLOOR_XS)
            mesh.vertices.push_back({x, y, 0});
    for (int r = 0; r + 1 < rows; r++)
        for (int c = 0; c + 1 < columns; c++) {
            // a, b, e, d go round one cell counter-clockwise from above; for r = 1, c = 2 they are
            // 6, 7, 11 and 10.
            int a = r * columns + c, b = a + 1, d = a + columns, e = d + 1;
            mesh.faces.push_back({a, b, e});
            mesh.faces.push_back({a, e, d});
        }
    return mesh;
}

Mesh CrateMesh()
{
    const AxisBox& box = SHADOW_CRATE;
    Mesh mesh{"CRATE", "crate", 0.0, {}, {}};
    // Bit 0 of the number picks the x side, bit 1 y and bit 2 z, so corner 5 is (192, 96, 96).
    for (int i = 0; i < 8; i++)
        mesh.vertices.push_back({i & 1 ? box.hi.x : box.lo.x, i & 2 ? box.hi.y : box.lo.y, i & 4 ? box.hi.z : box.lo.z});
    // Corner numbers of each side, counter-clockwise seen from outside.
    const int sides[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& s : sides) {
        mesh.faces.push_back({s[0], s[1], s[2]});
        mesh.faces.push_back({s[0], s[2], s[3]});
    }
    return mesh;
}

void AddHeader(TR_Entity* list, int nodes)
{
    TR_Entity* header = nullptr;
    TR_CreateEntity(&header);
    TR_AddEntity(list, header);
    TR_AddEntityKeyValue(header, "classname", "maxexport");
    TR_AddEntityKeyValue(header, "version", "3");
    TR_AddEntityKeyValueInt(header, "numpoly", nodes);
    // The last cut lines and the lamp's height bound the scene with or without the crate, whose
    // top at 96 is below the lamp at 192.
    TR_AddEntityKeyValueFloat(header, "xDelta", static_cast<float>(SHADOW_FLOOR_XS[std::size(SHADOW_FLOOR_XS) - 1]));
    TR_AddEntityKeyValueFloat(header, "yDelta", static_cast<float>(SHADOW_FLOOR_YS[std::size(SHADOW_FLOOR_YS) - 1]));
    TR_AddEntityKeyValueFloat(header, "zDelta", static_cast<float>(SHADOW_LIGHT.z));
}

void AddLight(TR_Entity* list)
{
    TR_Entity* light = nullptr;
    TR_CreateEntity(&light);
    TR_AddEntity(list, light);
    TR_AddEntityKeyValue(light, "name", "LAMP");
    TR_AddEntityKeyValue(light, "classname", "thing");
    TR_AddEntityKeyValue(light, "thingtype", "OMNILIGHT");
    TR_AddEntityKeyValue(light, "color", "1 1 1");
    TR_AddEntityKeyValueFloat(light, "intensity", static_cast<float>(SHADOW_LIGHT_INTENSITY));
    // Full strength over the whole floor.
    TR_AddEntityKeyValue(light, "attenuation", "1000 2000");
    TR_AddEntityKeyValue(light, "normal", "1 0 0");
    TR_AddEntityKeyValue(light, "origin", Triple(SHADOW_LIGHT).c_str());
}

}  // namespace

void WriteShadowWorld(const std::string& path, bool withCrate)
{
    TR_Entity* list = nullptr;
    TR_CreateEntity(&list);
    AddHeader(list, withCrate ? 3 : 2);
    int base = 0, faceNumber = 0;
    // The floor goes first so its vertex and face numbers do not depend on the crate.
    AddMeshEntity(list, FloorMesh(), base, faceNumber);
    if (withCrate)
        AddMeshEntity(list, CrateMesh(), base, faceNumber);
    AddLight(list);
    TR_WriteTRIFile(path.c_str(), list);
}
