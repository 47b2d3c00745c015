#include "bspload.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "lightkeys.h"
#include "lixassert.h"
#include "phasetimer.h"
#include "tablethreads.h"
#include "workpool.h"

namespace {

constexpr const char* kBspVersion = "3";
// pi / 360 held as a float: turns a cone angle in degrees into its half
// angle in radians. The product with the angle is taken in double.
constexpr float kHalfDegree = 0.008726646f;
// An aspect ratio below this is taken as 1.
constexpr double kMinAspect = 0.001;

// Column indices of one table kind, looked up when the first table of that
// name is read and reused for later ones; -1 marks an absent column.
template <int Count>
struct ColumnSet {
    bool known = false;
    int index[Count];
};

// The check that follows names no input: say which column is missing, on
// standard error so that standard output stays as the check leaves it.
void MissingColumn(const TR_Table* table, const char* column)
{
    std::fprintf(stderr, "lixbake: table %s has no column \"%s\".\n",
                 table->name != nullptr ? table->name : "(null)", column);
}

template <int Count>
void FindColumns(TR_Table* table, const char* const (&names)[Count], ColumnSet<Count>& set,
                 int required)
{
    if (set.known)
        return;
    set.known = true;
    int missing = TR_FindColumnIndices(table, names, Count, required, set.index);
    if (missing >= 0) {
        MissingColumn(table, names[missing]);
        LIX_ASSERT(0);
    }
}

// One row of a table being read through the table library's row reader:
// numbers by counting spaces, the writer's row form, or by tokens in a row
// holding a quoted value (a name with a blank). Cells are read in
// increasing column order.
struct RowCells {
    mutable TR_RowReader reader;
    int row;
};

RowCells CellsOf(TR_Table* table, int row)
{
    return {TR_ReadRow(table, row), row};
}

int CellInt(const RowCells& cells, int column)
{
    int value = 0;
    TR_CellInt(cells.reader, column, &value);
    return value;
}

float CellFloat(const RowCells& cells, int column)
{
    float value = 0.0f;
    TR_CellFloat(cells.reader, column, &value);
    return value;
}

// A row line that would close the table: a header count larger than the
// table's rows takes in its closing line and the lines after it.
bool IsClosingRow(TR_Table* table, int row)
{
    const char* text = table->rowTexts[row];
    while (*text == ' ' || *text == '\t')
        text++;
    if (*text != '}' && *text != '"')
        return false;
    char* first = nullptr;
    TR_GetRowToken(table, row, 0, &first);
    bool closing = first && std::strcmp(first, "}") == 0;
    std::free(first);
    return closing;
}

// Rows of a table; a table without a row count has none.
int RowCount(TR_Table* table)
{
    int rows = TR_GetNumRows(table);
    return rows <= 0 ? 0 : rows;
}

// Calls read(cells) for rows 0 .. rows - 1 of table on the World's threads.
// A row's cells are read from the table alone, which nothing changes while
// loading, and read writes only that row's record. A count that runs past
// the table's closing line would read the lines after it as rows: such a
// line is not read, and ends the run once the rows are done (the message
// names no row).
template <typename Read>
void ForEachRow(const World& world, TR_Table* table, int rows, const char* name, const Read& read)
{
    std::atomic<bool> closing{false};
    ParallelFor(rows, world.Threads, [&](int row, int) {
        if (IsClosingRow(table, row))
            closing.store(true, std::memory_order_relaxed);
        else
            read(CellsOf(table, row));
    });
    if (closing)
        LixFatal(
            "BuildWorld: table %s: row count %d runs past the end of the table.\n", name, rows);
}

// Reads consecutive columns, from columns[0] on, into the fields in order.
void ReadIntCells(const RowCells& cells, const int* columns, std::initializer_list<int*> fields)
{
    for (int* field : fields)
        *field = CellInt(cells, *columns++);
}

void ReadFloatCells(const RowCells& cells, const int* columns, std::initializer_list<float*> fields)
{
    for (float* field : fields)
        *field = CellFloat(cells, *columns++);
}

const char* const kTextureColumns[] = {"name", "transparent"};
const char* const kVertexColumns[] = {"x", "y", "z", "nx", "ny", "nz", "tu", "tv", "texture"};
const char* const kPlaneColumns[] = {"nx", "ny", "nz", "nDotp"};
// The first nine are required; the optional ones follow.
constexpr int kTriangleRequired = 9;
const char* const kTriangleColumns[] = {"v1",
                                        "v2",
                                        "v3",
                                        "plane",
                                        "texture",
                                        "normal_agree",
                                        "smoothing_group",
                                        "area",
                                        "entity_index",
                                        "cast_shadows",
                                        "rcv_shadows",
                                        "transparency",
                                        "lightmapvalue",
                                        "ambient_r",
                                        "ambient_g",
                                        "ambient_b"};
const char* const kNodeColumns[] = {
    "pos_child",      "neg_child",    "plane",       "solid",     "bb_min_x",    "bb_min_y",
    "bb_min_z",       "bb_max_x",     "bb_max_y",    "bb_max_z",  "bs_center_x", "bs_center_y",
    "bs_center_z",    "bs_radius",    "start_front", "num_front", "start_agree", "num_agree",
    "start_disagree", "num_disagree", "start_back",  "num_back",  "num_children"};

struct BspColumns {
    ColumnSet<2> textures;
    ColumnSet<9> vertices;
    ColumnSet<4> planes;
    ColumnSet<16> triangles;
    ColumnSet<23> nodes;
};

void ReadTextures(World& world, TR_Table* table, ColumnSet<2>& cols)
{
    FindColumns(table, kTextureColumns, cols, 2);
    world.NumTextures = RowCount(table);
    world.Textures.assign(world.NumTextures, Texture());
    ForEachRow(world, table, world.NumTextures, "textures", [&](const RowCells& cells) {
        Texture& texture = world.Textures[cells.row];
        char* name = nullptr;
        TR_GetRowToken(table, cells.row, cols.index[0], &name);
        CopyName(texture.name, name);
        std::free(name);
        texture.transparent = CellInt(cells, cols.index[1]);
    });
}

void ReadVertices(World& world, TR_Table* table, ColumnSet<9>& cols)
{
    FindColumns(table, kVertexColumns, cols, 9);
    world.NumVerts = world.VertCapacity = RowCount(table);
    world.Verts.ResizeUnwritten(world.NumVerts, world.Threads);
    ForEachRow(world, table, world.NumVerts, "vertices", [&](const RowCells& cells) {
        Vertex v;
        const int* c = cols.index;
        ReadFloatCells(cells, c, {&v.x, &v.y, &v.z, &v.nx, &v.ny, &v.nz, &v.tu, &v.tv});
        v.texture = CellInt(cells, c[8]);
        world.Verts[cells.row] = v;
    });
}

void ReadPlanes(World& world, TR_Table* table, ColumnSet<4>& cols)
{
    FindColumns(table, kPlaneColumns, cols, 4);
    world.NumPlanes = RowCount(table);
    world.Planes.assign(world.NumPlanes, Plane());
    ForEachRow(world, table, world.NumPlanes, "planes", [&](const RowCells& cells) {
        Plane& p = world.Planes[cells.row];
        ReadFloatCells(cells, cols.index, {&p.nx, &p.ny, &p.nz, &p.nDotp});
    });
}

// An optional int column, or its default for every row.
int OptionalInt(const RowCells& cells, int column, int absentValue)
{
    return column < 0 ? absentValue : CellInt(cells, column);
}

void ReadTriangles(World& world, TR_Table* table, ColumnSet<16>& cols)
{
    bool first = !cols.known;
    FindColumns(table, kTriangleColumns, cols, kTriangleRequired);
    const int* c = cols.index;
    // The colour comes as three columns: with red present, green and blue
    // are required.
    if (first && c[13] >= 0 && (c[14] < 0 || c[15] < 0)) {
        LixNotice("lixbake: table triangles has column \"ambient_r\" but no %s: the ambient "
                  "colour needs all three.\n",
                  c[14] >= 0   ? "column \"ambient_b\""
                  : c[15] >= 0 ? "column \"ambient_g\""
                               : "columns \"ambient_g\" and \"ambient_b\"");
        LIX_ASSERT(0);
    }
    world.NumTriangles = RowCount(table);
    world.Triangles.ResizeUnwritten(world.NumTriangles, world.Threads);
    ForEachRow(world, table, world.NumTriangles, "triangles", [&](const RowCells& cells) {
        Triangle t;
        ReadIntCells(
            cells, c,
            {&t.v1, &t.v2, &t.v3, &t.plane, &t.texture, &t.normal_agree, &t.smoothing_group});
        t.area = CellFloat(cells, c[7]);
        t.entity_index = CellInt(cells, c[8]);
        t.cast_shadows = OptionalInt(cells, c[9], 1);
        t.rcv_shadows = OptionalInt(cells, c[10], 1);
        t.transparency = OptionalInt(cells, c[11], 0);
        t.lightmapvalue = OptionalInt(cells, c[12], 1);
        if (c[13] >= 0)
            t.ambient =
                Vec3(CellFloat(cells, c[13]), CellFloat(cells, c[14]), CellFloat(cells, c[15]));
        world.Triangles[cells.row] = t;
    });
}

void ReadNodes(World& world, TR_Table* table, ColumnSet<23>& cols)
{
    FindColumns(table, kNodeColumns, cols, 23);
    world.NumBspNodes = RowCount(table);
    world.BspNodes.ResizeUnwritten(world.NumBspNodes, world.Threads);
    ForEachRow(world, table, world.NumBspNodes, "BspNodes", [&](const RowCells& cells) {
        BspNode n;
        const int* c = cols.index;
        ReadIntCells(cells, c, {&n.pos_child, &n.neg_child, &n.plane, &n.solid});
        ReadFloatCells(cells, c + 4,
                       {&n.bb_min_x, &n.bb_min_y, &n.bb_min_z, &n.bb_max_x, &n.bb_max_y,
                        &n.bb_max_z, &n.bs_center_x, &n.bs_center_y, &n.bs_center_z, &n.bs_radius});
        ReadIntCells(cells, c + 14,
                     {&n.start_front, &n.num_front, &n.start_agree, &n.num_agree, &n.start_disagree,
                      &n.num_disagree, &n.start_back, &n.num_back, &n.num_children});
        world.BspNodes[cells.row] = n;
    });
}

// A dimmer name begins with d, i, m in either case and an underscore.
bool IsDimmerName(const char* name)
{
    const char* prefix = "dim_";
    for (int i = 0; i < 4; i++)
        if (AsciiLower(name[i]) != prefix[i])
            return false;
    return true;
}

// v divided by its length; a zero vector stays zero (it has no direction,
// and the reader refuses it where a spot light would use it).
Vec3 Normalised(const Vec3& v)
{
    float length = v.Len();
    return length == 0.0f ? v : v / length;
}

bool IsZero(const Vec3& v)
{
    return v.x() == 0.0f && v.y() == 0.0f && v.z() == 0.0f;
}

// A spot light's cone needs a direction, and an aspect cone a normal that
// stands off the direction: without them its vectors have no meaning, so
// the light is refused rather than lit with undefined values. Normal and
// direction are unit vectors here; a cross product shorter than EPS_DOT
// (under 0.06 degrees apart) leaves only rounding noise for Side.
void CheckSpotFrame(const Light& light)
{
    const char* fault = nullptr;
    if (IsZero(light.direction))
        fault = "a zero-length direction";
    else if (light.HasAspect && IsZero(light.normal))
        fault = "a zero-length normal";
    else if (light.HasAspect && Cross(light.normal, light.direction).Len() < EPS_DOT)
        fault = "a normal along its direction";
    if (fault)
        LixFatal("ReadLight: spot light at %g %g %g has %s.\n", double(light.origin.x()),
                 double(light.origin.y()), double(light.origin.z()), fault);
}

// Every number a light holds must be finite: an infinity or a NaN read from
// its keys would run through the lighting into the stored light maps. The
// cone cosines stand for "hotspot" and "falloff", the unit vectors for the
// keys they were read from.
void CheckLightNumbers(const Light& light, int isOmni)
{
    const char* key = nullptr;
    if (!IsFinite(light.origin))
        key = "origin";
    else if (!IsFinite(light.color))
        key = "color";
    else if (!std::isfinite(light.intensity))
        key = "intensity";
    else if (!std::isfinite(light.attenuation[0]) || !std::isfinite(light.attenuation[1]))
        key = "attenuation";
    else if (!IsFinite(light.direction))
        key = "direction";
    else if (!std::isfinite(light.aspect))
        key = "aspect";
    else if (!IsFinite(light.normal) || !IsFinite(light.Side))
        key = "normal";
    else if (!std::isfinite(light.hotspot))
        key = "hotspot";
    else if (!std::isfinite(light.falloff))
        key = "falloff";
    if (key)
        LixFatal("ReadLight: %s light at %g %g %g has a non-finite \"%s\".\n",
                 isOmni ? "point" : "spot", double(light.origin.x()), double(light.origin.y()),
                 double(light.origin.z()), key);
}

Vec3 ReadVectorKey(TR_Entity* entity, const char* key, int* found = nullptr)
{
    float value[3] = {0, 0, 0};
    int present = TR_GetEntityKeyValueVector(entity, key, value);
    if (found)
        *found = present;
    return Vec3(value[0], value[1], value[2]);
}

// The entity has key with exactly the value text.
bool KeyEquals(TR_Entity* entity, const char* key, const char* text)
{
    char* value = nullptr;
    TR_GetEntityKeyValue(entity, key, &value);
    bool equal = value && std::strcmp(value, text) == 0;
    std::free(value);
    return equal;
}

// Spot lights: the cone, the aspect frame, or the fall back to a point light.
void ReadSpotKeys(Light& light, TR_Entity* entity)
{
    int found = 0;
    Vec3 direction = ReadVectorKey(entity, "direction", &found);
    if (!found) {
        light.IsOmni = 1;
        return;
    }
    light.direction = Normalised(direction);
    float aspect = 0.0f;
    if (TR_GetEntityKeyValueFloat(entity, "aspect", &aspect)) {
        light.aspect = aspect < kMinAspect ? 1.0f : aspect;
        light.normal = Normalised(ReadVectorKey(entity, "normal"));
        light.Side = Normalised(Cross(light.normal, light.direction));
        light.HasAspect = 1;
    }
    float hotspot = 0.0f, falloff = 0.0f;
    if (!TR_GetEntityKeyValueFloat(entity, "hotspot", &hotspot) ||
        !TR_GetEntityKeyValueFloat(entity, "falloff", &falloff)) {
        light.IsOmni = 1;
        return;
    }
    light.hotspot = static_cast<float>(std::cos(double(hotspot) * kHalfDegree));
    light.falloff = static_cast<float>(std::cos(double(falloff) * kHalfDegree));
}

} // namespace

void ReadLight(Light& light, TR_Entity* entity, int isOmni)
{
    light.IsOmni = isOmni;
    light.origin = ReadVectorKey(entity, "origin");
    light.color = ReadVectorKey(entity, "color");
    TR_GetEntityKeyValueFloat(entity, "intensity", &light.intensity);
    char* name = nullptr;
    TR_GetEntityKeyValue(entity, "name", &name);
    if (name && IsDimmerName(name))
        CopyName(light.name, name);
    std::free(name);
    TR_GetEntityKeyValueToken(entity, "attenuation", 0, &light.attenuation[0]);
    TR_GetEntityKeyValueToken(entity, "attenuation", 1, &light.attenuation[1]);
    if (!isOmni)
        ReadSpotKeys(light, entity);
    CheckLightNumbers(light, isOmni);
    if (!light.IsOmni)
        CheckSpotFrame(light);
}

void BuildWorld(World& world, TR_Entity* entity)
{
    world.NumPolyEntities = 0;
    TR_GetEntityKeyValueInt(entity, "NumPolyEntities", &world.NumPolyEntities);
    BspColumns cols;
    for (TR_Table* table = TR_NextTable(TR_GetTables(entity)); table; table = TR_NextTable(table)) {
        char* name = nullptr;
        TR_GetTableName(table, &name);
        if (!name)
            continue;
        if (std::strcmp(name, "vertices") == 0)
            ReadVertices(world, table, cols.vertices);
        else if (std::strcmp(name, "planes") == 0)
            ReadPlanes(world, table, cols.planes);
        else if (std::strcmp(name, "triangles") == 0)
            ReadTriangles(world, table, cols.triangles);
        else if (std::strcmp(name, "BspNodes") == 0)
            ReadNodes(world, table, cols.nodes);
        else if (std::strcmp(name, "textures") == 0)
            ReadTextures(world, table, cols.textures);
        std::free(name);
    }
}

TR_Entity* LoadBspEntities(World& world, const char* inName)
{
    TR_Entity* file = LoadTRIFile(inName, TableThreads(world.Threads));
    PhaseMark("file parsed");
    if (!file)
        LixFatal("Could not open %s\n", inName);
    TR_Entity* kept = nullptr;
    TR_CreateEntity(&kept);
    // Appending at the last kept entity keeps long files linear.
    TR_Entity* keptTail = kept;
    bool bsp = false;
    int bspPosition = 0;
    int position = 0; // of the entity in the file, from 1
    int otherEntities = 0;
    TR_Entity* previous = file;
    for (TR_Entity* entity = TR_NextEntity(file); entity;) {
        TR_Entity* following = TR_NextEntity(entity);
        position++;
        bool isBsp = KeyEquals(entity, "classname", "bsp");
        otherEntities += isBsp ? 0 : 1;
        if (isBsp) {
            if (!KeyEquals(entity, "version", kBspVersion))
                LixFatal("Old bsp version.\n");
            if (bsp)
                LixNotice("lixbake: %s: entity %d is a second \"bsp\" entity (the first is "
                          "entity %d); a file holds one world.\n",
                          inName, position, bspPosition);
            LIX_ASSERT(!bsp);
            bsp = true;
            bspPosition = position;
            BuildWorld(world, entity);
            previous = entity;
        } else if (KeyEquals(entity, "classname", "thing") &&
                   (KeyEquals(entity, "thingtype", "SPOTLIGHT") ||
                    KeyEquals(entity, "thingtype", "OMNILIGHT") ||
                    KeyEquals(entity, "thingtype", kSunThingtype))) {
            Light light;
            bool sun = KeyEquals(entity, "thingtype", kSunThingtype);
            ReadLight(light, entity, sun || KeyEquals(entity, "thingtype", "OMNILIGHT") ? 1 : 0);
            if (sun)
                ReadSunKeys(light, entity);
            ReadLightRadius(light, entity);
            AppendLight(world, light);
            previous = entity;
        } else {
            previous->next = following;
            entity->next = nullptr;
            TR_AddEntity(keptTail, entity);
            keptTail = entity;
        }
        entity = following;
    }
    PhaseMark("world built");
    if (!bsp)
        LixNotice(
            "lixbake: warning: %s has no \"bsp\" entity: the lit world will be empty.\n", inName);
    CheckWorld(world, otherEntities);
    PhaseMark("world checked");
    return kept;
}

// ---------------------------------------------------------------------------
// Input checks

namespace {

[[noreturn]] void IndexFault(const char* table, int row, const char* column, int value)
{
    LixFatal("CheckWorld: table %s, row %d, column %s: index %d out of range.\n", table, row,
             column, value);
}

// The row checks below return false at a row's first fault, or with report
// set end the program with that fault's message.

bool IndexFaultUnlessQuiet(bool report, const char* table, int row, const char* column, int value)
{
    if (report)
        IndexFault(table, row, column, value);
    return false;
}

bool IndexIn(bool report, const char* table, int row, const char* column, int value, int count)
{
    return (value >= 0 && value < count) ||
           IndexFaultUnlessQuiet(report, table, row, column, value);
}

// An index that may be negative (none) but not count or more.
bool IndexBelow(bool report, const char* table, int row, const char* column, int value, int count)
{
    return value < count || IndexFaultUnlessQuiet(report, table, row, column, value);
}

// A node's triangle range lies inside Triangles.
bool RangeIn(bool report, int row, const char* startColumn, const char* numColumn, int start,
             int num, int numTriangles)
{
    return ((start >= 0 && start <= numTriangles) ||
            IndexFaultUnlessQuiet(report, "BspNodes", row, startColumn, start)) &&
           ((num >= 0 && num <= numTriangles - start) ||
            IndexFaultUnlessQuiet(report, "BspNodes", row, numColumn, num));
}

bool Finite(bool report, const char* table, int row, const char* column, float value)
{
    if (std::isfinite(value))
        return true;
    if (report)
        LixFatal("CheckWorld: table %s, row %d, column %s: value %g is not a finite number.\n",
                 table, row, column, double(value));
    return false;
}

// Finite over cells named by columns, in order.
bool AllFinite(bool report, const char* table, int row, const char* const* columns,
               std::initializer_list<float> values)
{
    for (float value : values)
        if (!Finite(report, table, row, *columns++, value))
            return false;
    return true;
}

bool VertexCellsFinite(const World& world, int row, bool report)
{
    const Vertex& v = world.Verts[row];
    return AllFinite(
        report, "vertices", row, kVertexColumns, {v.x, v.y, v.z, v.nx, v.ny, v.nz, v.tu, v.tv});
}

bool PlaneCellsFinite(const World& world, int row, bool report)
{
    const Plane& p = world.Planes[row];
    return AllFinite(report, "planes", row, kPlaneColumns, {p.nx, p.ny, p.nz, p.nDotp});
}

bool TriangleCellsFinite(const World& world, int row, bool report)
{
    const Triangle& t = world.Triangles[row];
    return Finite(report, "triangles", row, "area", t.area) &&
           AllFinite(report, "triangles", row, kTriangleColumns + 13,
                     {t.ambient[0], t.ambient[1], t.ambient[2]});
}

bool NodeCellsFinite(const World& world, int row, bool report)
{
    const BspNode& n = world.BspNodes[row];
    return AllFinite(report, "BspNodes", row, kNodeColumns + 4,
                     {n.bb_min_x, n.bb_min_y, n.bb_min_z, n.bb_max_x, n.bb_max_y, n.bb_max_z,
                      n.bs_center_x, n.bs_center_y, n.bs_center_z, n.bs_radius});
}

// Plane distances and the texture solves take a plane's normal as a unit
// vector; the written form of a unit normal is off by far less than this.
constexpr double kPlaneNormalTolerance = 0.01;

bool PlaneNormalIsUnit(const World& world, int row, bool report)
{
    const Plane& p = world.Planes[row];
    double length = std::sqrt(double(p.nx) * p.nx + double(p.ny) * p.ny + double(p.nz) * p.nz);
    if (std::fabs(length - 1.0) <= kPlaneNormalTolerance)
        return true;
    if (report)
        LixFatal("CheckWorld: table planes, row %d, columns nx ny nz: normal of length %g "
                 "is not a unit vector.\n",
                 row, length);
    return false;
}

bool VertexIndexesIn(const World& world, int row, bool report)
{
    return IndexIn(report, "vertices", row, "texture", world.Verts[row].texture, world.NumTextures);
}

bool TriangleIndexesIn(const World& world, int row, bool report)
{
    const Triangle& t = world.Triangles[row];
    return IndexIn(report, "triangles", row, "v1", t.v1, world.NumVerts) &&
           IndexIn(report, "triangles", row, "v2", t.v2, world.NumVerts) &&
           IndexIn(report, "triangles", row, "v3", t.v3, world.NumVerts) &&
           IndexIn(report, "triangles", row, "plane", t.plane, world.NumPlanes) &&
           IndexIn(report, "triangles", row, "texture", t.texture, world.NumTextures) &&
           IndexBelow(
               report, "triangles", row, "entity_index", t.entity_index, world.NumPolyEntities);
}

bool NodeIndexesIn(const World& world, int row, bool report)
{
    const BspNode& n = world.BspNodes[row];
    int triangles = world.NumTriangles;
    return IndexIn(report, "BspNodes", row, "plane", n.plane, world.NumPlanes) &&
           IndexBelow(report, "BspNodes", row, "pos_child", n.pos_child, world.NumBspNodes) &&
           IndexBelow(report, "BspNodes", row, "neg_child", n.neg_child, world.NumBspNodes) &&
           RangeIn(
               report, row, "start_front", "num_front", n.start_front, n.num_front, triangles) &&
           RangeIn(
               report, row, "start_agree", "num_agree", n.start_agree, n.num_agree, triangles) &&
           RangeIn(report, row, "start_disagree", "num_disagree", n.start_disagree, n.num_disagree,
                   triangles) &&
           RangeIn(report, row, "start_back", "num_back", n.start_back, n.num_back, triangles);
}

// Runs row checks over their rows as if one after the other, each in row
// order: the rows are tested on every thread in one pass, and the first
// faulty row of the first check with a fault is checked again to report
// it. The checks only compare values, so each may look at rows an earlier
// check would have stopped at.
using RowCheck = bool (*)(const World& world, int row, bool report);

struct RowChecks {
    int rows;
    RowCheck ok;
};

void CheckRows(const World& world, std::initializer_list<RowChecks> checks)
{
    std::vector<RowChecks> list(checks);
    int most = 0;
    for (const RowChecks& check : list)
        most = std::max(most, check.rows);
    std::vector<std::atomic<int>> first(list.size());
    for (size_t k = 0; k < list.size(); k++)
        first[k] = list[k].rows;
    ParallelFor(most, world.Threads, [&](int row, int) {
        for (size_t k = 0; k < list.size(); k++) {
            int seen = first[k].load(std::memory_order_relaxed);
            if (row >= seen || list[k].ok(world, row, false))
                continue;
            while (row < seen && !first[k].compare_exchange_weak(seen, row)) {
            }
        }
    });
    for (size_t k = 0; k < list.size(); k++)
        if (first[k] < list[k].rows)
            list[k].ok(world, first[k], true);
}

// Counts each item that each(node, count) names with count(item), for
// every node on the World's threads, the item counted (a negative one is
// none) once to begin with; true when none is counted twice. The checks
// below walk in order, for their messages, only when it is false.
template <typename Each>
bool AtMostOnceEach(const World& world, int items, int counted, Each each)
{
    std::vector<int> counts(size_t(std::max(items, 0)), 0);
    if (counted >= 0)
        counts[counted] = 1;
    std::atomic<bool> twice{false};
    ParallelFor(world.NumBspNodes, world.Threads, [&](int row, int) {
        each(world.BspNodes[row], [&](int i) {
            if (std::atomic_ref<int>(counts[i]).fetch_add(1, std::memory_order_relaxed) > 0)
                twice.store(true, std::memory_order_relaxed);
        });
    });
    return !twice.load();
}

// No triangle lies in two node ranges: faces are built from every range,
// so a shared triangle would be lit and written twice.
void CheckRangesDisjoint(const World& world)
{
    if (AtMostOnceEach(world, world.NumTriangles, -1, [](const BspNode& n, auto count) {
            const int start[4] = {n.start_front, n.start_agree, n.start_disagree, n.start_back};
            const int num[4] = {n.num_front, n.num_agree, n.num_disagree, n.num_back};
            for (int r = 0; r < 4; r++)
                for (int t = start[r]; t < start[r] + num[r]; t++)
                    count(t);
        }))
        return;
    const char* starts[4] = {"start_front", "start_agree", "start_disagree", "start_back"};
    struct Owner {
        int row = -1;
        int range = 0;
    };
    std::vector<Owner> owners(world.NumTriangles);
    for (int row = 0; row < world.NumBspNodes; row++) {
        const BspNode& n = world.BspNodes[row];
        const int start[4] = {n.start_front, n.start_agree, n.start_disagree, n.start_back};
        const int num[4] = {n.num_front, n.num_agree, n.num_disagree, n.num_back};
        for (int r = 0; r < 4; r++)
            for (int t = start[r]; t < start[r] + num[r]; t++) {
                Owner& owner = owners[t];
                if (owner.row >= 0)
                    LixFatal("CheckWorld: table BspNodes, row %d, column %s: triangle %d is "
                             "also in row %d, column %s.\n",
                             row, starts[r], t, owner.row, starts[owner.range]);
                owner = {row, r};
            }
    }
}

// Every node below node 0 is reached once; a second visit names the link
// that leads to it.
void CheckTree(const World& world)
{
    if (world.NumBspNodes == 0)
        return;
    // With no node named as a child twice and node 0 never, no walk from
    // node 0 can reach a node twice: a second way in needs a second link.
    if (AtMostOnceEach(world, world.NumBspNodes, 0, [](const BspNode& n, auto count) {
            for (int child : {n.pos_child, n.neg_child})
                if (child >= 0)
                    count(child);
        }))
        return;
    std::vector<char> reached(world.NumBspNodes, 0);
    std::vector<int> pending = {0};
    reached[0] = 1;
    while (!pending.empty()) {
        int row = pending.back();
        pending.pop_back();
        const BspNode& n = world.BspNodes[row];
        const int children[2] = {n.pos_child, n.neg_child};
        const char* columns[2] = {"pos_child", "neg_child"};
        for (int i = 0; i < 2; i++) {
            int child = children[i];
            if (child < 0)
                continue;
            if (reached[child])
                LixFatal("CheckWorld: table BspNodes, row %d, column %s: node %d reached twice.\n",
                         row, columns[i], child);
            reached[child] = 1;
            pending.push_back(child);
        }
    }
}

} // namespace

void CheckWorld(const World& world, int otherEntities)
{
    // Every poly entity owns a triangle or stands as an entity of its own,
    // and the output writes one row per poly entity.
    if (world.NumPolyEntities < 0 ||
        world.NumPolyEntities > int64_t(world.NumTriangles) + otherEntities)
        LixFatal(
            "CheckWorld: key NumPolyEntities: count %d out of range.\n", world.NumPolyEntities);
    CheckRows(world, {{world.NumVerts, VertexCellsFinite},
                      {world.NumPlanes, PlaneCellsFinite},
                      {world.NumTriangles, TriangleCellsFinite},
                      {world.NumBspNodes, NodeCellsFinite},
                      {world.NumPlanes, PlaneNormalIsUnit},
                      {world.NumVerts, VertexIndexesIn},
                      {world.NumTriangles, TriangleIndexesIn},
                      {world.NumBspNodes, NodeIndexesIn}});
    CheckRangesDisjoint(world);
    CheckTree(world);
}
