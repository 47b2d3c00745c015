/*
 * Turns the nodes collected from a scene at the current time into a linked list of entities, each
 * with key-value pairs and perhaps tables, and writes the list as one file. ExportWorldTable adds
 * a header entity and then visits the nodes in order; AddNodeEntity decides whether a node is
 * world geometry, a camera spot or another thing. WorldCounters passes from node to node, so
 * vertex and face numbers run on through the file. Nothing is written until the list is complete,
 * and ReleaseTableModel frees it on both the cancelled and the finished path.
 */
#include "tn1.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>

#include "collect.h"
#include "host/hostsystem.h"
#include "messages.h"
#include "resources.h"
#include "textformat.h"

namespace {

const char* const TN1_PROGRESS_TITLE = "Exporting TN1 file";
// Source name the host's assertion reports.
const char* const ASSERT_SOURCE_NAME = "meshout";
// Property keys carry their double quotes, as designers write them.
const char* const CLASSNAME_KEY = "\"classname\"";
const char* const ACTORTYPE_KEY = "\"actortype\"";
const char* const DEFAULT_CLASS_NAME = "world";
const char* const UNKNOWN_ACTOR_TYPE = "unknownactor";
// Prefix of a camera spot's actor type: the host returns the value with
// its opening quote.
const char* const CAMERA_SPOT_PREFIX = "\"cameraspot";
const char* const NO_MATERIAL_TEXTURE = "default";
// Self-illumination is scaled into the engine's emissive range.
constexpr float EMISSIVE_SCALE = 0.1f;
// Longest key or value taken from a property text.
constexpr size_t MAX_PROPERTY_TEXT = 999;

const char* const VERTEX_COLUMNS[] = {"index", "x", "y", "z"};
// An untextured mesh uses only the first 13 names, so the texture coordinates must stay at the
// end. The order is also that in which AddFaceTable fills a row.
const char* const FACE_COLUMNS[] = {"index",     "vert0",     "vert1",
                                    "vert2",     "nx",        "ny",
                                    "nz",        "texture",   "smoothing_group",
                                    "ambient_r", "ambient_g", "ambient_b",
                                    "emmisive",  "u0",        "v0",
                                    "u1",        "v1",        "u2",
                                    "v2"};
constexpr int VERTEX_COLUMN_COUNT = 4;
constexpr int FACE_COLUMN_COUNT = 13;
constexpr int TEXTURED_FACE_COLUMN_COUNT = 19;

// Running numbers across the world entities of one export.
struct WorldCounters {
    int vertexBase = 0;  // global index of the next entity's first vertex
    int faceNumber = 0;  // global number of the next face row
    int vertexTotal = 0; // vertexBase plus the current entity's vertices
};

struct FaceMaterial {
    std::string texture;
    Color ambient;
    float emissive = 0.0f;
};

// The line is the caller's __LINE__, so the report points to where the record was made and not to
// this helper.
void CheckCreated(const void* record, int line)
{
    if (!record)
        assert1(line, ASSERT_SOURCE_NAME);
}

// The entity is linked into the list at once, so the list frees it even when the caller gives up
// halfway.
TR_Entity* AddNewEntity(TR_Entity* list)
{
    TR_Entity* entity = nullptr;
    TR_CreateEntity(&entity);
    CheckCreated(entity, __LINE__);
    TR_AddEntity(list, entity);
    return entity;
}

void AddVectorKey(TR_Entity* entity, const char* key, const Point3& p)
{
    // Five significant digits: 1234.567 is written as 1234.6.
    TR_AddEntityKeyValue(entity, key, FormatText("%.5g %.5g %.5g", p.x, p.y, p.z).c_str());
}

std::string LowerCase(const char* text)
{
    CStr value(text);
    return value.toLower().str();
}

// Expects lower case. A value from the node's properties has its quotes, while the default class
// name has none, so both forms are listed.
bool IsWorldClassName(const std::string& className)
{
    return className == "world" || className == "\"world\"" || className == "\"polyentity\"" ||
           className == "polyentity";
}

// The material name up to its first '.', unless the name starts with it.
std::string TextureName(const char* name)
{
    const char* dot = strchr(name, '.');
    // "brick.tga" gives "brick", while ".tga" stays as it is because cutting it would leave an
    // empty name.
    if (!dot || dot == name)
        return name;
    return std::string(name, dot - name);
}

FaceMaterial GetFaceMaterial(Mtl* mtl, const Mesh& mesh, int face, TimeValue t)
{
    FaceMaterial result;
    result.texture = NO_MATERIAL_TEXTURE;
    // The remainder keeps the index within the slots: face index 5 with 3 sub-materials takes slot
    // 2. The count above zero also guards the division.
    if (mtl && mtl->NumSubMtls() > 0)
        mtl = mtl->GetSubMtl(mesh.getFaceMtlIndex(face) % mtl->NumSubMtls());
    // An empty sub-material slot counts as no material.
    if (!mtl)
        return result;
    result.texture = TextureName(mtl->GetName());
    result.ambient = mtl->GetAmbient(0, FALSE);
    // Only a standard material may be cast to StdMat, so the class is checked first; other kinds
    // keep an emissive value of 0.
    if (mtl->ClassID() == Class_ID(STANDARD_MTL_CLASS, 0))
        result.emissive = static_cast<StdMat*>(mtl)->GetSelfIllum(t) * EMISSIVE_SCALE;
    return result;
}

// Writes the vertices in world space, one row each. Cells are appended from left to right, so the
// calls must follow the order of VERTEX_COLUMNS.
void AddVertexTable(TR_Entity* entity, const Mesh& mesh, const Matrix3& objTM, int vertexBase)
{
    TR_Table* table =
        TR_AddNamedTable(entity, "vertices", VERTEX_COLUMNS, VERTEX_COLUMN_COUNT, mesh.numVerts);
    for (int v = 0; v < mesh.numVerts; ++v) {
        Point3 p = mesh.verts[v] * objTM;
        TR_AddRowInt(table, v, vertexBase + v);
        TR_AddRowFloat(table, v, p.x);
        TR_AddRowFloat(table, v, p.y);
        TR_AddRowFloat(table, v, p.z);
    }
}

void AddFaceTable(TR_Entity* entity, const Mesh& mesh, Mtl* mtl, WorldCounters& counters,
                  TimeValue t)
{
    bool textured = mesh.hasTextureFaces();
    int columns = textured ? TEXTURED_FACE_COLUMN_COUNT : FACE_COLUMN_COUNT;
    TR_Table* table = TR_AddNamedTable(entity, "faces", FACE_COLUMNS, columns, mesh.numFaces);
    for (int f = 0; f < mesh.numFaces; ++f) {
        const Face& face = mesh.faces[f];
        const Point3& normal = mesh.getFaceNormal(f);
        FaceMaterial material = GetFaceMaterial(mtl, mesh, f, t);
        // Counts on over all world entities, unlike the row f, which starts at 0 for each mesh.
        TR_AddRowInt(table, f, counters.faceNumber++);
        // Turns the mesh's own vertex index into the global one: vertex 2 of an entity whose base
        // is 100 is written as 102, matching the index column of the vertex table.
        for (DWORD v : face.v)
            TR_AddRowInt(table, f, static_cast<int>(v) + counters.vertexBase);
        TR_AddRowFloat(table, f, normal.x);
        TR_AddRowFloat(table, f, normal.y);
        TR_AddRowFloat(table, f, normal.z);
        TR_AddRowValue(table, f, material.texture.c_str());
        // The group is a 32-bit mask written as a signed number, so a mask with its top bit set
        // comes out negative.
        TR_AddRowInt(table, f, static_cast<int32_t>(face.smoothingGroup));
        TR_AddRowFloat(table, f, material.ambient.r);
        TR_AddRowFloat(table, f, material.ambient.g);
        TR_AddRowFloat(table, f, material.ambient.b);
        TR_AddRowFloat(table, f, material.emissive);
        if (!textured)
            continue;
        // Three corners with two coordinates each fill the last six columns, from 13 to 19. The
        // loop follows the corner order of the vertex columns above.
        for (DWORD tv : mesh.tvFace[f].t) {
            TR_AddRowFloat(table, f, mesh.tVerts[tv].x);
            TR_AddRowFloat(table, f, mesh.tVerts[tv].y);
        }
    }
}

TR_Entity* AddWorldEntity(TR_Entity* list, INode* node, TriObject* tri, const std::string& name,
                          bool defaultedClass, WorldCounters& counters, TimeValue t)
{
    Mesh& mesh = tri->mesh;
    Matrix3 objTM = node->GetObjectTM(t);
    // Has to come before AddFaceTable, which reads the face normals from the mesh.
    mesh.buildRenderNormals();
    Mtl* mtl = node->GetMtl();
    // Only the total moves here. Both tables still need the old base, so AddNodeEntity raises it
    // after the entity is done: with base 100 and 8 vertices the total is 108 while the rows are
    // numbered 100 to 107.
    counters.vertexTotal += mesh.numVerts;
    TR_Entity* entity = AddNewEntity(list);
    // A class name set by the user comes in with the user's pairs in AddEntityTail; writing it
    // here too would give the entity two.
    if (defaultedClass)
        TR_AddEntityKeyValue(entity, "classname", DEFAULT_CLASS_NAME);
    TR_AddEntityKeyValue(entity, "name", name.c_str());
    TR_AddEntityKeyValueInt(entity, "cast_shadows", node->CastShadows());
    TR_AddEntityKeyValueInt(entity, "rcv_shadows", node->RcvShadows());
    AddVertexTable(entity, mesh, objTM, counters.vertexBase);
    AddFaceTable(entity, mesh, mtl, counters, t);
    return entity;
}

bool IsCameraSpot(INode* node)
{
    CStr value;
    std::string actorType =
        node->GetUserPropString(ACTORTYPE_KEY, value) ? LowerCase(value) : UNKNOWN_ACTOR_TYPE;
    return actorType.compare(0, strlen(CAMERA_SPOT_PREFIX), CAMERA_SPOT_PREFIX) == 0;
}

// Describes the mesh as a region for the camera: its centre, a radius around it and two corners of
// its box.
void AddCameraSpotKeys(TR_Entity* entity, INode* node, const Mesh& mesh, const Matrix3& nodeTM,
                       TimeValue t)
{
    Matrix3 objTM = node->GetObjectTM(t);
    Box3 box = mesh.getBoundingBox(nullptr);
    // The middle of the box in the object's own space, moved to world space afterwards. It is not
    // the average of the vertices, so dense detail on one side does not shift it.
    Point3 centroid = ((box.pmin + box.pmax) * 0.5f) * objTM;
    float radius = 0.0f;
    for (int v = 0; v < mesh.numVerts; ++v) {
        Point3 p = mesh.verts[v] * objTM;
        float dx = p.x - centroid.x, dy = p.y - centroid.y;
        // The distance is measured in the ground plane and leaves out height: an offset of (3, 4,
        // 10) counts as 5. The result is the radius of an upright cylinder around the centre that
        // holds every vertex.
        float distance = std::sqrt(dx * dx + dy * dy);
        if (distance > radius)
            radius = distance;
    }
    Matrix3 placement = objTM;
    // Without the rotation the corners keep their roles: a turned matrix could put the lower
    // corner above the upper one on some axis.
    placement.NoRot();
    Point3 lo = box.pmin * placement, hi = box.pmax * placement;
    AddVectorKey(entity, "centroid", centroid);
    // Cameras and spots look along their own -Z, so this is the viewing direction in world space.
    AddVectorKey(entity, "direction", VectorTransform(nodeTM, Point3(0, 0, -1)));
    TR_AddEntityKeyValueFloat(entity, "radius", radius);
    TR_AddEntityKeyValueFloat(entity, "minX", lo.x);
    TR_AddEntityKeyValueFloat(entity, "minY", lo.y);
    TR_AddEntityKeyValueFloat(entity, "minZ", lo.z);
    TR_AddEntityKeyValueFloat(entity, "maxX", hi.x);
    TR_AddEntityKeyValueFloat(entity, "maxY", hi.y);
    TR_AddEntityKeyValueFloat(entity, "maxZ", hi.z);
}

// The class decides the thing type and the spot keys. A light of another class gets no thing type
// but still has its colour, intensity and attenuation written.
void AddLightKeys(TR_Entity* entity, LightObject* light, const Matrix3& nodeTM, TimeValue t)
{
    TR_AddEntityKeyValue(entity, "classname", "thing");
    Interval valid;
    LightState state;
    light->EvalLightState(t, valid, &state);
    Class_ID id = light->ClassID();
    if (id == Class_ID(OMNI_LIGHT_CLASS, 0)) {
        TR_AddEntityKeyValue(entity, "thingtype", "OMNILIGHT");
    } else if (id == Class_ID(FREE_SPOT_CLASS, 0) || id == Class_ID(TARGET_SPOT_CLASS, 0)) {
        // The cast is valid because both classes tested above are spot lights.
        GenLight* spot = static_cast<GenLight*>(light);
        TR_AddEntityKeyValue(entity, "thingtype", "SPOTLIGHT");
        AddVectorKey(entity, "direction", VectorTransform(nodeTM, Point3(0, 0, -1)));
        TR_AddEntityKeyValueFloat(entity, "hotspot", state.hotspot);
        TR_AddEntityKeyValueFloat(entity, "falloff", state.falloff);
        if (spot->GetSpotShape() == SPOT_SHAPE_RECT) {
            Interval aspectValid;
            TR_AddEntityKeyValueFloat(entity, "aspect", spot->GetAspect(0, aspectValid));
        }
    }
    AddVectorKey(entity, "color", Point3(state.color.r, state.color.g, state.color.b));
    TR_AddEntityKeyValueFloat(entity, "intensity", state.intensity);
    TR_AddEntityKeyValue(
        entity, "attenuation", FormatText("%.5g %.5g", state.attenStart, state.attenEnd).c_str());
}

// The keys of a thing's kind, between its "name" and its "normal".
void AddThingKindKeys(TR_Entity* entity, Object* object, const Matrix3& nodeTM, TimeValue t)
{
    // Kinds without a case, and classes that fail the test inside one, add no keys and keep just
    // the name, the normal and the tail. Point helpers are among them.
    switch (object->SuperClassID()) {
    case CAMERA_SUPER_CLASS:
        if (object->ClassID() == Class_ID(TARGET_CAMERA_CLASS, 0))
            TR_AddEntityKeyValue(entity, "thingtype", "CAMERA");
        break;
    case LIGHT_SUPER_CLASS:
        AddLightKeys(entity, static_cast<LightObject*>(object), nodeTM, t);
        break;
    case HELPER_SUPER_CLASS:
        if (object->ClassID() == Class_ID(DUMMY_HELPER_CLASS, 0))
            TR_AddEntityKeyValue(entity, "thingtype", "DUMMY");
        break;
    default: break;
    }
}

// The pairs that close every entity: the user's pairs and the origin.
void AddEntityTail(TR_Entity* entity, INode* node, TimeValue t)
{
    CStr text;
    node->GetUserPropBuffer(text);
    // Parsed after the exporter's own keys, so the user's pairs follow them in the entity.
    if (text.Length() > 0)
        AddUserPropertyPairs(entity, text);
    Point3 origin = node->GetNodeTM(t).GetTrans();
    TR_AddEntityKeyValue(
        entity, "origin", FormatText("%g %g %g", origin.x, origin.y, origin.z).c_str());
}

// Adds the entity of one collected node; false when the node takes no
// progress step (a faceless world mesh, which adds nothing, or a camera
// spot without faces, which keeps only its name).
bool AddNodeEntity(TR_Entity* list, INode* node, Object* object, WorldCounters& counters,
                   TimeValue t)
{
    // The result is null when the object has no triangle form. Every way out of this function has
    // to pass ReleaseTriObject, which gets the original object along with the mesh.
    TriObject* tri = ConvertToTriObject(object, t);
    std::string name = SanitizeNodeName(node->GetName());
    CStr value;
    bool defaultedClass = !node->GetUserPropString(CLASSNAME_KEY, value);
    std::string className = defaultedClass ? DEFAULT_CLASS_NAME : LowerCase(value);
    TR_Entity* entity = nullptr;
    // Both tests matter: a light without a class name defaults to "world" too, but has no mesh and
    // so goes on to the other branch.
    if (tri && IsWorldClassName(className)) {
        // Checked before any entity is made, so an empty mesh leaves no trace in the list and does
        // not touch the counters.
        if (tri->mesh.numFaces == 0) {
            ReleaseTriObject(tri, object);
            return false;
        }
        entity = AddWorldEntity(list, node, tri, name, defaultedClass, counters, t);
    } else {
        Matrix3 nodeTM = node->GetNodeTM(t);
        entity = AddNewEntity(list);
        TR_AddEntityKeyValue(entity, "name", name.c_str());
        if (IsCameraSpot(node)) {
            // The entity is already in the list at this point, so returning here leaves it without
            // normal, user pairs and origin.
            if (!tri || tri->mesh.numFaces == 0) {
                ReleaseTriObject(tri, object);
                return false;
            }
            AddCameraSpotKeys(entity, node, tri->mesh, nodeTM, t);
        } else {
            AddThingKindKeys(entity, object, nodeTM, t);
        }
        // The node's own +X axis in world space, shared by camera spots and other things; world
        // meshes have their normals in the face table.
        AddVectorKey(entity, "normal", VectorTransform(nodeTM, Point3(1, 0, 0)));
    }
    ReleaseTriObject(tri, object);
    AddEntityTail(entity, node, t);
    // The next entity starts after this one's vertices. For a node that is not world geometry the
    // two are already equal.
    counters.vertexBase = counters.vertexTotal;
    return true;
}

void AddHeaderEntity(TR_Entity* list, const ExportNodeCollector& collector)
{
    Box3 box = SceneBoundingBox(collector);
    TR_Entity* header = AddNewEntity(list);
    TR_AddEntityKeyValue(header, "classname", "maxexport");
    TR_AddEntityKeyValue(header, "version", "3");
    // Taken from the collector before the nodes are visited, so it includes nodes that
    // AddNodeEntity then leaves out.
    TR_AddEntityKeyValueInt(header, "numpoly", collector.count);
    TR_AddEntityKeyValueFloat(header, "xDelta", box.pmax.x - box.pmin.x);
    TR_AddEntityKeyValueFloat(header, "yDelta", box.pmax.y - box.pmin.y);
    TR_AddEntityKeyValueFloat(header, "zDelta", box.pmax.z - box.pmin.z);
}

// The table writer does not tell a file it cannot create from one it
// cannot write, so the file is opened once here first, without changing
// what it holds; *created tells whether this made it.
bool CanCreateFile(const char* name, bool* created)
{
    struct stat st;
    // Has to be asked before the file is opened, because opening creates it.
    bool existed = stat(name, &st) == 0;
    // Append mode creates a missing file but does not cut an existing one, as "wb" would.
    FILE* file = fopen(name, "ab");
    if (!file)
        return false;
    fclose(file);
    *created = !existed;
    return true;
}

// Takes the next text between double quotes and moves p past its closing quote. From "health" =
// "50" the first call gives health and the second 50, skipping the equals sign. When a quote is
// missing, p and out stay unchanged.
bool ReadQuoted(const char*& p, std::string& out)
{
    const char* open = strchr(p, '"');
    if (!open)
        return false;
    const char* close = strchr(open + 1, '"');
    if (!close)
        return false;
    size_t length = static_cast<size_t>(close - open - 1);
    // Longer text is cut to 999 characters, but p still moves past the real closing quote, so the
    // next pair is read from the right place.
    out.assign(open + 1, length < MAX_PROPERTY_TEXT ? length : MAX_PROPERTY_TEXT);
    p = close + 1;
    return true;
}

void FreeKeyValues(TR_KeyValue* pair)
{
    while (pair) {
        // The link is read before the record holding it is freed.
        TR_KeyValue* next = pair->next;
        free(pair->key);
        free(pair->value);
        free(pair);
        pair = next;
    }
}

void FreeTables(TR_Table* table)
{
    while (table) {
        TR_Table* next = table->next;
        // The name and row arrays may be null; their loops are then skipped, and free accepts
        // null.
        for (int c = 0; table->columnNames && c < table->columns; ++c)
            free(table->columnNames[c]);
        for (int r = 0; table->rowTexts && r < table->rows; ++r)
            free(table->rowTexts[r]);
        free(table->columnNames);
        free(table->rowTexts);
        free(table->kind);
        free(table->name);
        free(table);
        table = next;
    }
}

} // namespace

const char* WorldTableExporter::Ext(int n)
{
    return n == 0 ? "TN1" : "";
}

const char* WorldTableExporter::LongDesc()
{
    return "Tarnel TN1 Data File";
}

const char* WorldTableExporter::ShortDesc()
{
    return "Tarnel";
}

int WorldTableExporter::DoExport(const char* name, ExpInterface* ei, Interface* ip)
{
    // The lambda refers to this call's parameters, so it can be used only until the call returns.
    return RunExport(ip, TN1_PROGRESS_TITLE, [&] { return ExportWorldTable(name, ei, ip); });
}

int ExportWorldTable(const char* name, ExpInterface* ei, Interface* ip)
{
    TimeValue t = ip->GetTime();
    ExportNodeCollector collector(ei->theScene, t, ip);
    // An empty selection ends with a message and counts as done; no file is created or changed.
    if (collector.count == 0) {
        ShowResourceMessage(IDS_NO_DATA, IDS_MESSAGE_TITLE, MB_OK);
        return EXPORT_DONE;
    }
    TR_Entity* list = nullptr;
    // The head is an entity of its own, to which all others are chained. It has to exist before
    // the header entity is added.
    TR_CreateEntity(&list);
    CheckCreated(list, __LINE__);
    AddHeaderEntity(list, collector);
    WorldCounters counters;
    int i = 0;
    // The index moves in the loop's own step, so nodes that are skipped still count towards the
    // progress.
    for (ExportNodeEntry* entry = collector.head; entry; entry = entry->next, ++i) {
        if (!AddNodeEntity(list, entry->node, entry->object, counters, t))
            continue;
        // The node at index 3 of 8 reports 37 percent and the last one 87, as the index stays
        // below the count. Cancelling here happens before the file is opened, so an earlier export
        // stays as it was.
        if (!CheckCancel(ip, 100 * i / collector.count)) {
            ReleaseTableModel(list);
            return EXPORT_CANCELLED;
        }
    }
    int result = EXPORT_DONE;
    bool created = false;
    TR_Failure failure;
    // The probe comes first so that each failure gets its own message. It must also run before the
    // writer, as created is known only from it.
    if (!CanCreateFile(name, &created)) {
        ShowResourceMessage(IDS_CANT_CREATE, IDS_MESSAGE_TITLE, MB_OK);
        result = EXPORT_FAILED;
    } else if (!TR_TryWriteTRIFile(name, list, TR_Threads{}, &failure)) {
        // The writer leaves what the file held before; one made only for
        // the probe goes again. The host's process goes on.
        if (created)
            remove(name);
        ShowResourceMessage(IDS_WRITE_ERROR, IDS_MESSAGE_TITLE, MB_OK);
        result = EXPORT_FAILED;
    }
    ReleaseTableModel(list);
    return result;
}

// Upper-cases the name and replaces spaces, slashes and hash signs one for one: "Door #1/a"
// becomes "DOOR__1_A". Different names can therefore end up the same.
std::string SanitizeNodeName(const char* name)
{
    CStr upper(name);
    std::string result = upper.toUpper().str();
    for (char& c : result)
        if (c == ' ' || c == '/' || c == '#')
            c = '_';
    return result;
}

void AddUserPropertyPairs(TR_Entity* entity, const char* text)
{
    const char* p = text;
    std::string key, value;
    // The value is read only after its key was found, so a last key without a value ends the loop
    // and is dropped. Text outside the quotes is ignored.
    while (ReadQuoted(p, key) && ReadQuoted(p, value))
        TR_AddEntityKeyValue(entity, key.c_str(), value.c_str());
}

// Frees the whole list, including the head, so the caller's pointer is dead afterwards; null is
// accepted. The records go back through free, so whatever is put into the model must come from
// malloc.
void ReleaseTableModel(TR_Entity* list)
{
    while (list) {
        TR_Entity* next = list->next;
        FreeKeyValues(list->keyValues);
        FreeTables(list->tables);
        free(list);
        list = next;
    }
}
