/*
 * Turns a scene into a linked list of table entities and hands the list to the table writer: a
 * header with the scene's extents first, then one entity per node in scene order. Mesh nodes carry
 * a vertex table and a face table, while lights, cameras and dummies are keys and values alone.
 * Vertex and face numbers run on from one mesh to the next through one shared set of counters, so
 * meshes must be written one after another. Row values are added without naming a column, so the
 * order of the calls has to follow the column lists.
 */
#include "tn1write.h"

#include "outputprobe.h"
#include "tablelib.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

const char* const VERTEX_COLUMNS[] = {"index", "x", "y", "z"};
const char* const FACE_COLUMNS[] = {"index",     "vert0",     "vert1",
                                    "vert2",     "nx",        "ny",
                                    "nz",        "texture",   "smoothing_group",
                                    "ambient_r", "ambient_g", "ambient_b",
                                    "emmisive",  "u0",        "v0",
                                    "u1",        "v1",        "u2",
                                    "v2"};

// The exporter's pre-formatted values.
std::string Format3(const char* format, double a, double b, double c)
{
    // Three %g numbers take at most 13 characters each, so both formats used here fit; snprintf
    // would cut a longer text short rather than overrun.
    char text[128];
    snprintf(text, sizeof text, format, a, b, c);
    return text;
}

std::string Origin(const Vec3& p)
{
    // Plain %g keeps six significant digits, so 1234.5678 is written as 1234.57.
    return Format3("%g %g %g", p.x, p.y, p.z);
}
std::string Vector5(const Vec3& p)
{
    // Five significant digits here: 0.70710678 becomes 0.70711.
    return Format3("%.5g %.5g %.5g", p.x, p.y, p.z);
}

bool HasUserKey(const GenNode& node, const char* key)
{
    return std::any_of(node.userPairs.begin(), node.userPairs.end(),
                       [&](const auto& pair) { return pair.first == key; });
}

void AddUserPairsAndOrigin(TR_Entity* entity, const GenNode& node)
{
    for (const auto& [key, value] : node.userPairs)
        TR_AddEntityKeyValue(entity, key.c_str(), value.c_str());
    TR_AddEntityKeyValue(entity, "origin", Origin(node.origin).c_str());
}

// Running numbers shared by all mesh entities of the file.
struct MeshCounters {
    // File-wide number of the current mesh's first vertex. After a first mesh of 8 vertices,
    // vertex 0 of the second is written as 8.
    int vertexBase = 0;
    int faceNumber = 0;
};

void AddMeshEntity(TR_Entity* entity, const GenNode& node, MeshCounters& counters)
{
    // A node that brings its own class, as the door does with "polyentity", must not get the
    // default as well; its own pair is added further down.
    if (!HasUserKey(node, "classname"))
        TR_AddEntityKeyValue(entity, "classname", "world");
    TR_AddEntityKeyValue(entity, "name", node.name.c_str());
    TR_AddEntityKeyValueInt(entity, "cast_shadows", node.castShadows);
    TR_AddEntityKeyValueInt(entity, "rcv_shadows", node.rcvShadows);
    AddUserPairsAndOrigin(entity, node);

    const GenMesh& mesh = node.mesh;
    int nv = static_cast<int>(mesh.vertices.size());
    TR_Table* vertices = TR_AddNamedTable(entity, "vertices", VERTEX_COLUMNS, nv);
    for (int i = 0; i < nv; i++) {
        const Vec3& p = mesh.vertices[i];
        // The row position i counts within this table, but the number stored in it counts through
        // the whole file.
        TR_AddRowInt(vertices, i, counters.vertexBase + i);
        TR_AddRowFloat(vertices, i, static_cast<float>(p.x));
        TR_AddRowFloat(vertices, i, static_cast<float>(p.y));
        TR_AddRowFloat(vertices, i, static_cast<float>(p.z));
    }
    int nf = static_cast<int>(mesh.faces.size());
    TR_Table* faces = TR_AddNamedTable(entity, "faces", FACE_COLUMNS, nf);
    for (int i = 0; i < nf; i++) {
        const GenFace& f = mesh.faces[i];
        TR_AddRowInt(faces, i, counters.faceNumber++);
        // Face corners index the mesh's own vertices, so they are shifted by the same base as the
        // vertex rows above.
        for (int k = 0; k < 3; k++)
            TR_AddRowInt(faces, i, counters.vertexBase + f.v[k]);
        for (double n : {f.normal.x, f.normal.y, f.normal.z})
            TR_AddRowFloat(faces, i, static_cast<float>(n));
        TR_AddRowValue(faces, i, f.texture.c_str());
        TR_AddRowInt(faces, i, f.smoothing_group);
        // The single grey value fills all three ambient columns.
        for (int k = 0; k < 3; k++)
            TR_AddRowFloat(faces, i, static_cast<float>(f.ambient));
        // Fills the "emmisive" column; without this value the texture coordinates would land one
        // column early.
        TR_AddRowFloat(faces, i, 0.0f);
        for (int k = 0; k < 3; k++) {
            TR_AddRowFloat(faces, i, static_cast<float>(f.u[k]));
            TR_AddRowFloat(faces, i, static_cast<float>(f.t[k]));
        }
    }
    // Raised only after the face rows, which still need this mesh's base.
    counters.vertexBase += nv;
}

void AddLightKeys(TR_Entity* entity, const GenNode& node)
{
    const GenLight& light = node.light;
    bool spot = node.kind == NodeKind::SpotLight;
    TR_AddEntityKeyValue(entity, "classname", "thing");
    TR_AddEntityKeyValue(entity, "thingtype", spot ? "SPOTLIGHT" : "OMNILIGHT");
    if (spot) {
        TR_AddEntityKeyValue(entity, "direction", Vector5(light.direction).c_str());
        TR_AddEntityKeyValueFloat(entity, "hotspot", static_cast<float>(light.hotspot));
        TR_AddEntityKeyValueFloat(entity, "falloff", static_cast<float>(light.falloff));
        // An aspect of 0 means a round spot, which is marked by leaving the key out.
        if (light.aspect > 0.0)
            TR_AddEntityKeyValueFloat(entity, "aspect", static_cast<float>(light.aspect));
    }
    TR_AddEntityKeyValue(
        entity, "color",
        Format3("%.5g %.5g %.5g", light.color[0], light.color[1], light.color[2]).c_str());
    TR_AddEntityKeyValueFloat(entity, "intensity", static_cast<float>(light.intensity));
    char text[64];
    snprintf(text, sizeof text, "%.5g %.5g", light.attenuation[0], light.attenuation[1]);
    TR_AddEntityKeyValue(entity, "attenuation", text);
}

void AddThingEntity(TR_Entity* entity, const GenNode& node)
{
    TR_AddEntityKeyValue(entity, "name", node.name.c_str());
    if (node.kind == NodeKind::OmniLight || node.kind == NodeKind::SpotLight)
        AddLightKeys(entity, node);
    else if (node.kind == NodeKind::Camera)
        TR_AddEntityKeyValue(entity, "thingtype", "CAMERA");
    else
        TR_AddEntityKeyValue(entity, "thingtype", "DUMMY");
    // For a spot light this is the level axis square to its aim, not the aim itself, which goes
    // out as "direction".
    TR_AddEntityKeyValue(entity, "normal", Vector5(node.xAxis).c_str());
    AddUserPairsAndOrigin(entity, node);
}

bool IsMesh(const GenNode& node)
{
    return node.kind == NodeKind::WorldMesh || node.kind == NodeKind::PolyMesh;
}

// Extents of every mesh vertex and every placed object's position.
void SceneExtents(const Scene& scene, Vec3* lo, Vec3* hi)
{
    // The first point sets both corners, so the box does not stretch to the world origin: x values
    // 100 and 300 give a delta of 200, not 300. With no points, lo and hi stay as the caller
    // passed them.
    bool first = true;
    auto extend = [&](const Vec3& p) {
        if (first) {
            *lo = *hi = p;
            first = false;
        }
        *lo = {std::min(lo->x, p.x), std::min(lo->y, p.y), std::min(lo->z, p.z)};
        *hi = {std::max(hi->x, p.x), std::max(hi->y, p.y), std::max(hi->z, p.z)};
    };
    for (const GenNode& node : scene.nodes) {
        if (IsMesh(node))
            for (const Vec3& p : node.mesh.vertices)
                extend(p);
        else
            extend(node.origin);
    }
}

} // namespace

bool WriteTn1World(const Scene& scene, const char* path)
{
    // Checked before any entity is built, so an unusable path costs nothing but this test.
    if (!OutputCanBeCreated(path))
        return false;

    TR_Entity* list = nullptr;
    TR_CreateEntity(&list);
    TR_Entity* header = nullptr;
    TR_CreateEntity(&header);
    TR_AddEntity(list, header);
    TR_AddEntityKeyValue(header, "classname", "maxexport");
    TR_AddEntityKeyValue(header, "version", "3");
    // Counts every node, lights and cameras included, not only the meshes.
    TR_AddEntityKeyValueInt(header, "numpoly", static_cast<int>(scene.nodes.size()));
    Vec3 lo, hi;
    SceneExtents(scene, &lo, &hi);
    TR_AddEntityKeyValueFloat(header, "xDelta", static_cast<float>(hi.x - lo.x));
    TR_AddEntityKeyValueFloat(header, "yDelta", static_cast<float>(hi.y - lo.y));
    TR_AddEntityKeyValueFloat(header, "zDelta", static_cast<float>(hi.z - lo.z));

    MeshCounters counters;
    // The header is the list's tail at this point, so the first node is linked behind it.
    TR_Entity* last = header;
    for (const GenNode& node : scene.nodes) {
        TR_Entity* entity = nullptr;
        TR_CreateEntity(&entity);
        if (IsMesh(node))
            AddMeshEntity(entity, node, counters);
        else
            AddThingEntity(entity, node);
        // Appended after the last one without walking the list each time.
        last->next = entity;
        last = entity;
    }
    TR_WriteTRIFile(path, list);
    return true;
}
