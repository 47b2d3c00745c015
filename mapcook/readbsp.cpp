// The lit-world entity's tables -> the MapWorld arrays, then the checks that
// tie the arrays together and the map bytes from the binary companion.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "fatal.h"
#include "mapworld.h"
#include "safewrite.h"
#include "tablecells.h"
#include "tablelib.h"

namespace {

// Bits of a face's "transparency" value and the face flag each one sets.
struct TransparencyFlag {
    int bit;
    int flag;
};
constexpr TransparencyFlag kTransparencyFlags[] = {
    {1, 0x2},        {2, 0x4},        {4, 0x80000},    {8, 0x800},
    {16, 0x100000},  {32, 0x10000},   {64, 0x80},      {128, 0x2000000},
    {256, 0x4000000}, {512, 0x8000000}, {1024, 0x1000},
};

// A byte cell of a colour: only its low 8 bits count.
uint8_t ColorByte(RowCells& cells, int64_t column)
{
    return static_cast<uint8_t>(CellInt(cells, static_cast<int>(column)) & 0xff);
}

MapColor CellColor(RowCells& cells, int64_t column)
{
    return MapColor{ColorByte(cells, column), ColorByte(cells, column + 1), ColorByte(cells, column + 2)};
}

int RowCount(TR_Table* table)
{
    int rows = TR_GetNumRows(table);
    return rows > 0 ? rows : 0;
}

// The table's row count, with its required columns looked up when it has a
// row to read (an empty table needs none of them).
template <int N>
int PrepareRows(TR_Table* table, const ColumnSpec (&specs)[N], int (&columns)[N])
{
    int rows = RowCount(table);
    if (rows > 0)
        FindColumnsOrFail(table, specs, N, columns);
    return rows;
}

void ReadTextures(MapWorld& world, TR_Table* table, RowCells&)
{
    static const ColumnSpec specs[] = {{"name", nullptr}, {"transparent", nullptr}, {"bin", nullptr}};
    int col[3];
    int rows = PrepareRows(table, specs, col);
    world.textures.assign(rows, MapTexture{});
    for (int row = 0; row < rows; row++) {
        MapTexture& texture = world.textures[row];
        TokenName(table, row, col[0], texture.name);
        texture.loaded = 1;
        // Read by token, not by counting spaces: a quoted name may hold one.
        texture.transparent = TokenInt(table, row, col[1]);
        texture.bin = TokenInt(table, row, col[2]);
    }
}

void ReadWorldVertices(MapWorld& world, TR_Table* table, RowCells& cells)
{
    static const ColumnSpec specs[] = {{"x", nullptr}, {"y", nullptr}, {"z", nullptr}};
    int col[3];
    int rows = PrepareRows(table, specs, col);
    world.vertices.assign(rows, MapVertex{});
    for (int row = 0; row < rows; row++) {
        SplitRow(cells, table, row);
        MapVertex& vertex = world.vertices[row];
        vertex.x = CellFloat(cells, col[0]);
        vertex.y = CellFloat(cells, col[1]);
        vertex.z = CellFloat(cells, col[2]);
    }
}

void ReadPlanes(MapWorld& world, TR_Table* table, RowCells& cells)
{
    static const ColumnSpec specs[] = {{"nx", nullptr}, {"ny", nullptr}, {"nz", nullptr}, {"nDotp", nullptr}};
    int col[4];
    int rows = PrepareRows(table, specs, col);
    world.planes.assign(rows, MapPlane{});
    for (int row = 0; row < rows; row++) {
        SplitRow(cells, table, row);
        MapPlane& plane = world.planes[row];
        plane.nx = CellFloat(cells, col[0]);
        plane.ny = CellFloat(cells, col[1]);
        plane.nz = CellFloat(cells, col[2]);
        plane.nDotp = CellFloat(cells, col[3]);
    }
}

void ReadTextureSystems(MapWorld& world, TR_Table* table, RowCells& cells)
{
    static const ColumnSpec specs[] = {
        {"bad", nullptr},
        {"texture", nullptr},
        {"orientation", nullptr},
        {"matches_orientation", "Missing Column: matches orientation"},
        {"is_standard_scale", nullptr},
        {"is_standard_offset", nullptr},
        {"Mx", nullptr}, {"My", nullptr}, {"Mz", nullptr},
        {"Nx", nullptr}, {"Ny", nullptr}, {"Nz", nullptr},
        {"Px", nullptr}, {"Py", nullptr}, {"Pz", nullptr},
    };
    int col[15];
    int rows = PrepareRows(table, specs, col);
    world.textureSystems.assign(rows, MapTextureSystem{});
    for (int row = 0; row < rows; row++) {
        SplitRow(cells, table, row);
        MapTextureSystem& system = world.textureSystems[row];
        system.bad = CellInt(cells, col[0]);
        system.texture = CellInt(cells, col[1]);
        system.orientation = CellInt(cells, col[2]);
        system.matchesOrientation = CellInt(cells, col[3]);
        system.isStandardScale = CellInt(cells, col[4]);
        system.isStandardOffset = CellInt(cells, col[5]);
        for (int k = 0; k < 3; k++) {
            system.M[k] = CellFloat(cells, col[6 + k]);
            system.N[k] = CellFloat(cells, col[9 + k]);
            system.P[k] = CellFloat(cells, col[12 + k]);
        }
    }
}

int TransparencyToFlags(int transparency)
{
    int flags = 0;
    for (const TransparencyFlag& entry : kTransparencyFlags)
        if (transparency & entry.bit)
            flags |= entry.flag;
    return flags;
}

void ReadFaces(MapWorld& world, TR_Table* table, RowCells& cells)
{
    static const ColumnSpec specs[] = {
        {"plane", nullptr},   {"normal_agree", nullptr}, {"texture", nullptr},
        {"texture_system", nullptr}, {"light_map", nullptr}, {"nverts", nullptr},
        {"wverts...", nullptr}, {"colors...", nullptr},
    };
    int col[8];
    int rows = PrepareRows(table, specs, col);
    int transparency = rows > 0 ? FindOptionalColumn(table, "transparency") : -1;
    const int64_t wverts = col[6];
    world.faces.assign(rows, MapFace{});
    for (int row = 0; row < rows; row++) {
        SplitRow(cells, table, row);
        MapFace& face = world.faces[row];
        face.plane = CellInt(cells, col[0]);
        face.normalAgree = CellInt(cells, col[1]);
        face.texture = CellInt(cells, col[2]);
        face.textureSystem = CellInt(cells, col[3]);
        face.lightMap = CellInt(cells, col[4]);
        face.vertexCount = CellInt(cells, col[5]);
        RequireCount(table, row, "nverts", face.vertexCount);
        const int64_t n = face.vertexCount;
        if (n > 0)
            RequireCell(cells, wverts + 4 * n - 1);
        face.vertices.resize(n);
        face.colors.resize(n);
        for (int64_t k = 0; k < n; k++) {
            face.vertices[k] = CellInt(cells, static_cast<int>(wverts + k));
            face.colors[k] = CellColor(cells, wverts + n + 3 * k);
        }
        if (transparency >= 0)
            face.flags = TransparencyToFlags(CellInt(cells, transparency));
    }
}

void ReadLightMaps(MapWorld& world, TR_Table* table, RowCells& cells)
{
    static const ColumnSpec specs[] = {
        {"bad", nullptr},       {"origin_u", nullptr},  {"origin_v", nullptr},
        {"origin_x", nullptr},  {"origin_y", nullptr},  {"origin_z", nullptr},
        {"samples_u", nullptr}, {"samples_v", nullptr}, {"ostr_bin", nullptr},
    };
    int col[9];
    int rows = PrepareRows(table, specs, col);
    world.lightMaps.assign(rows, MapLightMap{});
    for (int row = 0; row < rows; row++) {
        SplitRow(cells, table, row);
        MapLightMap& map = world.lightMaps[row];
        map.bad = CellInt(cells, col[0]);
        map.originU = CellFloat(cells, col[1]);
        map.originV = CellFloat(cells, col[2]);
        map.originX = CellFloat(cells, col[3]);
        map.originY = CellFloat(cells, col[4]);
        map.originZ = CellFloat(cells, col[5]);
        map.samplesU = CellInt(cells, col[6]);
        map.samplesV = CellInt(cells, col[7]);
        map.bin = CellInt(cells, col[8]);
        RequireCount(table, row, "samples_u", map.samplesU);
        RequireCount(table, row, "samples_v", map.samplesV);
    }
}

void ReadBspNodes(MapWorld& world, TR_Table* table, RowCells& cells)
{
    static const ColumnSpec specs[] = {
        {"pos_child", "Missing Column: face_pos_child"},
        {"neg_child", "Missing Column: face_neg_child"},
        {"plane", "Missing Column: face_plane"},
        {"face_start_front", nullptr}, {"face_num_front", nullptr},
        {"face_start_agree", nullptr}, {"face_num_agree", nullptr},
        {"face_start_disagree", nullptr}, {"face_num_disagree", nullptr},
        {"face_start_back", nullptr}, {"face_num_back", nullptr},
        {"face_num_children", nullptr},
        {"bb_min_x", nullptr}, {"bb_min_y", nullptr}, {"bb_min_z", nullptr},
        {"bb_max_x", nullptr}, {"bb_max_y", nullptr}, {"bb_max_z", nullptr},
        {"bs_center_x", nullptr}, {"bs_center_y", nullptr}, {"bs_center_z", nullptr},
        {"bs_radius", nullptr},
    };
    int col[22];
    int rows = PrepareRows(table, specs, col);
    world.bspNodes.assign(rows, MapBspNode{});
    for (int row = 0; row < rows; row++) {
        SplitRow(cells, table, row);
        MapBspNode& node = world.bspNodes[row];
        node.posChild = CellInt(cells, col[0]);
        node.negChild = CellInt(cells, col[1]);
        node.plane = CellInt(cells, col[2]);
        node.faceStartFront = CellInt(cells, col[3]);
        node.faceNumFront = CellInt(cells, col[4]);
        node.faceStartAgree = CellInt(cells, col[5]);
        node.faceNumAgree = CellInt(cells, col[6]);
        node.faceStartDisagree = CellInt(cells, col[7]);
        node.faceNumDisagree = CellInt(cells, col[8]);
        node.faceStartBack = CellInt(cells, col[9]);
        node.faceNumBack = CellInt(cells, col[10]);
        node.faceNumChildren = CellInt(cells, col[11]);
        for (int k = 0; k < 3; k++) {
            node.bbMin[k] = CellFloat(cells, col[12 + k]);
            node.bbMax[k] = CellFloat(cells, col[15 + k]);
            node.bsCenter[k] = CellFloat(cells, col[18 + k]);
        }
        node.bsRadius = CellFloat(cells, col[21]);
    }
}

void ReadPolyEntities(MapWorld& world, TR_Table* table, RowCells& cells)
{
    static const ColumnSpec specs[] = {{"start_face", nullptr}, {"num_face", nullptr}};
    int col[2];
    // Unlike the other tables, these columns are required even with no rows.
    FindColumnsOrFail(table, specs, 2, col);
    int rows = RowCount(table);
    world.polyEntities.assign(rows, MapPolyEntity{});
    for (int row = 0; row < rows; row++) {
        SplitRow(cells, table, row);
        world.polyEntities[row].startFace = CellInt(cells, col[0]);
        world.polyEntities[row].numFace = CellInt(cells, col[1]);
    }
}

void ReadDimmers(MapWorld& world, TR_Table* table, RowCells& cells)
{
    static const ColumnSpec specs[] = {
        {"start_dimmer_map", nullptr}, {"num_dimmer_map", nullptr}, {"name", nullptr}};
    int col[3];
    int rows = PrepareRows(table, specs, col);
    world.dimmers.assign(rows, MapDimmer{});
    for (int row = 0; row < rows; row++) {
        SplitRow(cells, table, row);
        MapDimmer& dimmer = world.dimmers[row];
        dimmer.startDimmerMap = CellInt(cells, col[0]);
        dimmer.numDimmerMap = CellInt(cells, col[1]);
        TokenName(table, row, col[2], dimmer.name);
    }
}

void ReadDimmerMaps(MapWorld& world, TR_Table* table, RowCells& cells)
{
    static const ColumnSpec specs[] = {
        {"dimmer", nullptr}, {"light_map", nullptr}, {"bin_index", "Missing Column: binIndex"}};
    static const ColumnSpec colorSpec[] = {{"colors...", "Missing Column: colors"}};
    int col[3];
    int rows = PrepareRows(table, specs, col);
    int ncolors = -1;
    int colors = -1;
    if (rows > 0) {
        ncolors = FindOptionalColumn(table, "ncolors");
        if (ncolors >= 0)
            FindColumnsOrFail(table, colorSpec, 1, &colors);
    }
    world.dimmerMaps.assign(rows, MapDimmerMap{});
    for (int row = 0; row < rows; row++) {
        SplitRow(cells, table, row);
        MapDimmerMap& map = world.dimmerMaps[row];
        map.dimmer = CellInt(cells, col[0]);
        map.lightMap = CellInt(cells, col[1]);
        map.bin = CellInt(cells, col[2]);
        map.colorCount = DIMMER_COLORS_ABSENT;
        if (ncolors >= 0) {
            map.colorCount = CellInt(cells, ncolors);
            RequireCount(table, row, "ncolors", map.colorCount);
            const int64_t n = map.colorCount;
            if (n > 0)
                RequireCell(cells, colors + 3 * n - 1);
            map.colors.resize(n);
            for (int64_t k = 0; k < n; k++)
                map.colors[k] = CellColor(cells, colors + 3 * k);
        }
        RequireIndex(table->name, row, "light_map", map.lightMap, static_cast<int64_t>(world.faces.size()));
        world.faces[map.lightMap].dimmerCount++;
    }
}

using TableReader = void (*)(MapWorld&, TR_Table*, RowCells&);

struct TableKind {
    const char* name;
    TableReader read;
};

constexpr TableKind kTableKinds[] = {
    {"textures", ReadTextures},
    {"world_vertices", ReadWorldVertices},
    {"planes", ReadPlanes},
    {"texture_systems", ReadTextureSystems},
    {"faces", ReadFaces},
    {"light_maps", ReadLightMaps},
    {"BspNodes", ReadBspNodes},
    {"PolyEntities", ReadPolyEntities},
    {"Dimmers", ReadDimmers},
    {"DimmerMaps", ReadDimmerMaps},
};

void ReadTable(MapWorld& world, TR_Table* table, RowCells& cells)
{
    for (const TableKind& kind : kTableKinds)
        if (std::strcmp(table->name, kind.name) == 0) {
            kind.read(world, table, cells);
            return;
        }
}

void RequireRecords(size_t count, const char* message)
{
    if (count == 0)
        FailCoded(message);
}

void CheckCounts(const MapWorld& world)
{
    RequireRecords(world.textures.size(), "No textures");
    RequireRecords(world.textureSystems.size(), "No texture systems");
    RequireRecords(world.vertices.size(), "No Vertices");
    RequireRecords(world.planes.size(), "No Planes");
    RequireRecords(world.faces.size(), "No Faces");
    RequireRecords(world.lightMaps.size(), "No Light Maps");
    RequireRecords(world.bspNodes.size(), "No Bsp Nodes");
}

// The OBM gives face i the bytes of light map i, and the derived data reads
// each face's plane, light map and vertices: all must exist.
void CheckFaceReferences(const MapWorld& world)
{
    if (world.faces.size() != world.lightMaps.size())
        FatalError("ReadBsp:  %d faces but %d light maps", static_cast<int>(world.faces.size()),
                   static_cast<int>(world.lightMaps.size()));
    const int64_t planes = world.planes.size();
    const int64_t lightMaps = world.lightMaps.size();
    const int64_t vertices = world.vertices.size();
    for (size_t i = 0; i < world.faces.size(); i++) {
        const MapFace& face = world.faces[i];
        const int row = static_cast<int>(i);
        RequireIndex("faces", row, "plane", face.plane, planes);
        RequireIndex("faces", row, "light_map", face.lightMap, lightMaps);
        for (int vertex : face.vertices)
            RequireIndex("faces", row, "wverts", vertex, vertices);
    }
}

// Gives each face one colour slot per dimmer map naming it, filled in table
// order; a map whose colours do not match the face's vertices leaves its
// slot black.
void PlaceDimmerColors(MapWorld& world)
{
    for (MapFace& face : world.faces) {
        face.dimmerColors.assign(static_cast<size_t>(face.vertexCount) * face.dimmerCount, MapColor{});
        face.dimmersPlaced = 0;
    }
    for (const MapDimmerMap& map : world.dimmerMaps) {
        MapFace& face = world.faces[map.lightMap];
        if (face.dimmersPlaced >= face.dimmerCount)
            FailCoded("no dimmers?");
        if (map.colorCount != DIMMER_COLORS_ABSENT) {
            if (map.colorCount != face.vertexCount)
                std::printf("vert count mismatch %d %d\n", face.vertexCount, map.colorCount);
            else
                std::copy(map.colors.begin(), map.colors.end(),
                          face.dimmerColors.begin() +
                              static_cast<size_t>(face.dimmersPlaced) * face.vertexCount);
        }
        face.dimmersPlaced++;
    }
}

TR_Table* FindBinaryIndex(TR_Entity* entity)
{
    for (TR_Table* table = TR_NextTable(TR_GetTables(entity)); table; table = TR_NextTable(table))
        if (table->name && table->name[0] == '!')
            return table;
    return nullptr;
}

int64_t SampleCount(const MapLightMap& map)
{
    return static_cast<int64_t>(map.samplesU) * map.samplesV;
}

// Reads the map's record into `data`, exactly `needed` bytes of it. A map
// with no record (bin -1) or no samples keeps no bytes and is written as
// zeros.
void ReadMapBytes(TR_BinaryTable* handle, const char* table, int row, int bin, int64_t needed,
                  std::vector<uint8_t>& data)
{
    if (bin == -1 || needed == 0)
        return;
    int length = TR_GetBinaryLength(handle, bin);
    if (length < needed)
        FailShortRecord(table, row, bin, length, needed);
    data.resize(needed);
    TR_GetBinaryDataPre(handle, data.data(), bin, static_cast<int>(needed));
}

// Without an index table no map can have bytes; one that names a record
// would silently come out black.
void RequireNoRecords(const MapWorld& world, const char* tn3Name)
{
    for (size_t i = 0; i < world.lightMaps.size(); i++)
        if (world.lightMaps[i].bin != -1 && SampleCount(world.lightMaps[i]) > 0)
            FatalError("ReadBsp:  light_maps row %d names binary record %d but %s has no binary index table",
                       static_cast<int>(i), world.lightMaps[i].bin, tn3Name);
    for (size_t i = 0; i < world.dimmerMaps.size(); i++) {
        const MapDimmerMap& map = world.dimmerMaps[i];
        if (map.bin != -1 && SampleCount(world.lightMaps[map.lightMap]) > 0)
            FatalError("ReadBsp:  DimmerMaps row %d names binary record %d but %s has no binary index table",
                       static_cast<int>(i), map.bin, tn3Name);
    }
}

void ReadBinaryData(MapWorld& world, TR_Entity* entity, const char* tn3Name)
{
    TR_Table* index = FindBinaryIndex(entity);
    if (!index) {
        RequireNoRecords(world, tn3Name);
        return;
    }
    TR_BinaryTable* handle = nullptr;
    TR_OpenBinaryTableRead(tn3Name, &handle, index);
    for (size_t i = 0; i < world.lightMaps.size(); i++) {
        MapLightMap& map = world.lightMaps[i];
        ReadMapBytes(handle, "light_maps", static_cast<int>(i), map.bin, SampleCount(map), map.data);
    }
    for (size_t i = 0; i < world.dimmerMaps.size(); i++) {
        MapDimmerMap& map = world.dimmerMaps[i];
        ReadMapBytes(handle, "DimmerMaps", static_cast<int>(i), map.bin,
                     SampleCount(world.lightMaps[map.lightMap]), map.data);
    }
    TR_CloseBinaryTable(handle);
}

}  // namespace

void ReadBsp(MapWorld& world, TR_Entity* entity, const char* tn3Name)
{
    RowCells cells;
    for (TR_Table* table = TR_NextTable(TR_GetTables(entity)); table; table = TR_NextTable(table))
        if (table->name)
            ReadTable(world, table, cells);
    CheckCounts(world);
    CheckFaceReferences(world);
    PlaceDimmerColors(world);
    ReadBinaryData(world, entity, tn3Name);
}
