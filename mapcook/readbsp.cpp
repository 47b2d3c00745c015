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
    // Tested with a bitwise and, so a single transparency value can match several entries of the
    // table.
    int bit;
    int flag;
};
// Each entry is independent and the results are or-ed together: a transparency of 5 matches bits 1
// and 4 and gives 0x2 | 0x80000 = 0x80002. Bits above 1024 have no entry and are dropped.
constexpr TransparencyFlag kTransparencyFlags[] = {
    {1, 0x2},   {2, 0x4},         {4, 0x80000},     {8, 0x800},       {16, 0x100000}, {32, 0x10000},
    {64, 0x80}, {128, 0x2000000}, {256, 0x4000000}, {512, 0x8000000}, {1024, 0x1000},
};

// A byte cell of a colour: only its low 8 bits count.
uint8_t ColorByte(RowCells& cells, int64_t column)
{
    // The mask wraps values outside 0..255 instead of clamping them: 256 becomes 0, 300 becomes 44
    // and -1 becomes 255.
    return static_cast<uint8_t>(CellInt(cells, static_cast<int>(column)) & 0xff);
}

// Takes red, green and blue from three cells in a row. The column is 64-bit because callers
// compute it from a count found in the file; ReadColors checks the last cell before it calls this.
MapColor CellColor(RowCells& cells, int64_t column)
{
    return MapColor{
        ColorByte(cells, column), ColorByte(cells, column + 1), ColorByte(cells, column + 2)};
}

int RowCount(TR_Table* table)
{
    int rows = TR_GetNumRows(table);
    // The result sizes a vector. A negative count converted to size_t would ask for an enormous
    // array, so it is treated as an empty table.
    return rows > 0 ? rows : 0;
}

// Whether a table's required columns must exist even when it has no rows.
enum class ColumnsNeeded { WhenRows, Always };

// One record per row of the table: the required columns are looked up once,
// then `fill` reads each row (its cells split into `cells`) into its record.
template <typename Record, int N, typename Fill>
void ReadRows(std::vector<Record>& records, TR_Table* table, RowCells& cells,
              const ColumnSpec (&specs)[N], ColumnsNeeded needed, Fill fill)
{
    // Left unset when the table is empty and its columns are needed only with rows. That is
    // harmless because `fill`, the only reader of these positions, then never runs.
    int col[N];
    int rows = RowCount(table);
    if (rows > 0 || needed == ColumnsNeeded::Always)
        FindColumnsOrFail(table, specs, N, col);
    // Assigning replaces whatever an earlier table of the same name left, so the last one wins.
    // Record{} zeroes the plain fields and empties the vectors; readers rely on that for fields
    // they do not set, such as a face's dimmerCount.
    records.assign(rows, Record{});
    for (int row = 0; row < rows; row++) {
        // The `fill` lambdas capture this same `cells` object, so the row has to be split before
        // `fill` is called. What they read through it is valid for this row only.
        SplitRow(cells, table, row);
        fill(records[row], col);
    }
}

// Works from the tokens of the row, addressed by table and row number, where most other readers
// use the split cells. Only cells.row is taken from `cells` here.
void ReadTextures(MapWorld& world, TR_Table* table, RowCells& cells)
{
    static const ColumnSpec specs[] = {
        {"name", nullptr}, {"transparent", nullptr}, {"bin", nullptr}};
    ReadRows(world.textures, table, cells, specs, ColumnsNeeded::WhenRows,
             [&](MapTexture& texture, const int* col) {
                 TokenName(table, cells.row, col[0], texture.name);
                 texture.loaded = 1;
                 // Read by token, not by counting spaces: a quoted name may hold one.
                 texture.transparent = TokenInt(table, cells.row, col[1]);
                 texture.bin = TokenInt(table, cells.row, col[2]);
             });
}

void ReadWorldVertices(MapWorld& world, TR_Table* table, RowCells& cells)
{
    // The order of a spec list fixes the meaning of col[]: entry k of the list is found at col[k].
    // Inserting or moving an entry means renumbering the reads in the lambda below it. The same
    // holds for the other readers.
    static const ColumnSpec specs[] = {{"x", nullptr}, {"y", nullptr}, {"z", nullptr}};
    ReadRows(world.vertices, table, cells, specs, ColumnsNeeded::WhenRows,
             [&](MapVertex& vertex, const int* col) {
                 vertex.x = CellFloat(cells, col[0]);
                 vertex.y = CellFloat(cells, col[1]);
                 vertex.z = CellFloat(cells, col[2]);
             });
}

void ReadPlanes(MapWorld& world, TR_Table* table, RowCells& cells)
{
    static const ColumnSpec specs[] = {
        {"nx", nullptr}, {"ny", nullptr}, {"nz", nullptr}, {"nDotp", nullptr}};
    ReadRows(world.planes, table, cells, specs, ColumnsNeeded::WhenRows,
             [&](MapPlane& plane, const int* col) {
                 plane.nx = CellFloat(cells, col[0]);
                 plane.ny = CellFloat(cells, col[1]);
                 plane.nz = CellFloat(cells, col[2]);
                 plane.nDotp = CellFloat(cells, col[3]);
             });
}

// The cells at the three columns col[0], col[1] and col[2].
void CellVector(RowCells& cells, const int* col, float out[3])
{
    // The three names must be neighbours in the spec list, but their columns may stand anywhere in
    // the table, since each position was looked up separately.
    for (int k = 0; k < 3; k++)
        out[k] = CellFloat(cells, col[k]);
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
        {"Mx", nullptr},
        {"My", nullptr},
        {"Mz", nullptr},
        {"Nx", nullptr},
        {"Ny", nullptr},
        {"Nz", nullptr},
        {"Px", nullptr},
        {"Py", nullptr},
        {"Pz", nullptr},
    };
    // lengthM and lengthN have no column. They stay 0 here, and DeriveFaceData sets them when it
    // normalises M and N.
    ReadRows(world.textureSystems, table, cells, specs, ColumnsNeeded::WhenRows,
             [&](MapTextureSystem& system, const int* col) {
                 system.bad = CellInt(cells, col[0]);
                 system.texture = CellInt(cells, col[1]);
                 system.orientation = CellInt(cells, col[2]);
                 system.matchesOrientation = CellInt(cells, col[3]);
                 system.isStandardScale = CellInt(cells, col[4]);
                 system.isStandardOffset = CellInt(cells, col[5]);
                 // Entries 6 to 8 of the spec list are Mx, My and Mz, 9 to 11 are the N columns
                 // and 12 to 14 the P columns.
                 CellVector(cells, col + 6, system.M);
                 CellVector(cells, col + 9, system.N);
                 CellVector(cells, col + 12, system.P);
             });
}

int TransparencyToFlags(int transparency)
{
    // Starts from no flags, so a transparency of 0 gives 0.
    int flags = 0;
    for (const TransparencyFlag& entry : kTransparencyFlags)
        if (transparency & entry.bit)
            flags |= entry.flag;
    return flags;
}

// `count` colours of a row from the cells at `first`, checking first that
// the row holds them all.
void ReadColors(RowCells& cells, int64_t first, int count, std::vector<MapColor>& colors)
{
    // The last cell needed is first + 3 * count - 1: four colours starting at cell 10 end at cell
    // 21. Testing it before the resize keeps an absurd count in the file from allocating memory,
    // and the product is 64-bit so that it cannot overflow. A count of 0 needs no cell.
    if (count > 0)
        RequireCell(cells, first + 3 * static_cast<int64_t>(count) - 1);
    colors.resize(count);
    for (int k = 0; k < count; k++)
        colors[k] = CellColor(cells, first + 3 * static_cast<int64_t>(k));
}

void ReadFaces(MapWorld& world, TR_Table* table, RowCells& cells)
{
    // "colors..." is looked up only to insist that the column exists. Its position, col[7], is not
    // used, because the colours are located from "wverts..." and the vertex count.
    static const ColumnSpec specs[] = {
        {"plane", nullptr},          {"normal_agree", nullptr}, {"texture", nullptr},
        {"texture_system", nullptr}, {"light_map", nullptr},    {"nverts", nullptr},
        {"wverts...", nullptr},      {"colors...", nullptr},
    };
    // Looked up once per table rather than per row. A negative result means the column is absent.
    const int transparency = FindOptionalColumn(table, "transparency");
    ReadRows(world.faces, table, cells, specs, ColumnsNeeded::WhenRows,
             [&](MapFace& face, const int* col) {
                 face.plane = CellInt(cells, col[0]);
                 face.normalAgree = CellInt(cells, col[1]);
                 face.texture = CellInt(cells, col[2]);
                 face.textureSystem = CellInt(cells, col[3]);
                 face.lightMap = CellInt(cells, col[4]);
                 face.vertexCount = CellInt(cells, col[5]);
                 // The count sizes two vectors and places the colour cells, so it is checked
                 // before any of that.
                 RequireCount(table, cells.row, "nverts", face.vertexCount);
                 // The vertices and then their colours follow "wverts..." by position.
                 const int64_t wverts = col[6];
                 const int n = face.vertexCount;
                 // With "wverts..." at cell 6 and n = 4, the vertices are cells 6 to 9 and the
                 // colours cells 10 to 21. Reading the colours first is deliberate: their check on
                 // cell 21 also covers the vertex cells, which are read below without a check of
                 // their own.
                 ReadColors(cells, wverts + n, n, face.colors);
                 face.vertices.resize(n);
                 for (int k = 0; k < n; k++)
                     face.vertices[k] = CellInt(cells, static_cast<int>(wverts + k));
                 // Without the column the flags keep the 0 from the fresh record. FaceOutputFlags
                 // later adds its own bits to whatever is stored here.
                 if (transparency >= 0)
                     face.flags = TransparencyToFlags(CellInt(cells, transparency));
             });
}

// The texture and texture system of a light map are not in this table. They stay 0 until
// DeriveFaceData copies them from the face that names the map.
void ReadLightMaps(MapWorld& world, TR_Table* table, RowCells& cells)
{
    static const ColumnSpec specs[] = {
        {"bad", nullptr},       {"origin_u", nullptr},  {"origin_v", nullptr},
        {"origin_x", nullptr},  {"origin_y", nullptr},  {"origin_z", nullptr},
        {"samples_u", nullptr}, {"samples_v", nullptr}, {"ostr_bin", nullptr},
    };
    ReadRows(world.lightMaps, table, cells, specs, ColumnsNeeded::WhenRows,
             [&](MapLightMap& map, const int* col) {
                 map.bad = CellInt(cells, col[0]);
                 map.originU = CellFloat(cells, col[1]);
                 map.originV = CellFloat(cells, col[2]);
                 map.originX = CellFloat(cells, col[3]);
                 map.originY = CellFloat(cells, col[4]);
                 map.originZ = CellFloat(cells, col[5]);
                 map.samplesU = CellInt(cells, col[6]);
                 map.samplesV = CellInt(cells, col[7]);
                 map.bin = CellInt(cells, col[8]);
                 // Both sizes are checked because their product, SampleCount, later decides how
                 // many bytes are read for the map and how many zeros are written in their place.
                 RequireCount(table, cells.row, "samples_u", map.samplesU);
                 RequireCount(table, cells.row, "samples_v", map.samplesV);
             });
}

void ReadBspNodes(MapWorld& world, TR_Table* table, RowCells& cells)
{
    // The first three entries carry a message whose column name differs from the one looked up, so
    // the name in an error report is not the name to search for in the table.
    static const ColumnSpec specs[] = {
        {"pos_child", "Missing Column: face_pos_child"},
        {"neg_child", "Missing Column: face_neg_child"},
        {"plane", "Missing Column: face_plane"},
        {"face_start_front", nullptr},
        {"face_num_front", nullptr},
        {"face_start_agree", nullptr},
        {"face_num_agree", nullptr},
        {"face_start_disagree", nullptr},
        {"face_num_disagree", nullptr},
        {"face_start_back", nullptr},
        {"face_num_back", nullptr},
        {"face_num_children", nullptr},
        {"bb_min_x", nullptr},
        {"bb_min_y", nullptr},
        {"bb_min_z", nullptr},
        {"bb_max_x", nullptr},
        {"bb_max_y", nullptr},
        {"bb_max_z", nullptr},
        {"bs_center_x", nullptr},
        {"bs_center_y", nullptr},
        {"bs_center_z", nullptr},
        {"bs_radius", nullptr},
    };
    ReadRows(world.bspNodes, table, cells, specs, ColumnsNeeded::WhenRows,
             [&](MapBspNode& node, const int* col) {
                 // These pointers must follow the first twelve entries of the spec list one for
                 // one. That order differs from both the declaration of MapBspNode and the order
                 // in which the OBM writer puts the fields out.
                 int* const fields[] = {
                     &node.posChild,       &node.negChild,          &node.plane,
                     &node.faceStartFront, &node.faceNumFront,      &node.faceStartAgree,
                     &node.faceNumAgree,   &node.faceStartDisagree, &node.faceNumDisagree,
                     &node.faceStartBack,  &node.faceNumBack,       &node.faceNumChildren};
                 for (int k = 0; k < 12; k++)
                     *fields[k] = CellInt(cells, col[k]);
                 // After the twelve integers come three vectors, at entries 12, 15 and 18, and
                 // then the radius at 21.
                 CellVector(cells, col + 12, node.bbMin);
                 CellVector(cells, col + 15, node.bbMax);
                 CellVector(cells, col + 18, node.bsCenter);
                 node.bsRadius = CellFloat(cells, col[21]);
             });
}

void ReadPolyEntities(MapWorld& world, TR_Table* table, RowCells& cells)
{
    static const ColumnSpec specs[] = {{"start_face", nullptr}, {"num_face", nullptr}};
    // Unlike the other tables, these columns are required even with no rows.
    ReadRows(world.polyEntities, table, cells, specs, ColumnsNeeded::Always,
             [&](MapPolyEntity& poly, const int* col) {
                 poly.startFace = CellInt(cells, col[0]);
                 poly.numFace = CellInt(cells, col[1]);
             });
}

void ReadDimmers(MapWorld& world, TR_Table* table, RowCells& cells)
{
    static const ColumnSpec specs[] = {
        {"start_dimmer_map", nullptr}, {"num_dimmer_map", nullptr}, {"name", nullptr}};
    ReadRows(world.dimmers, table, cells, specs, ColumnsNeeded::WhenRows,
             [&](MapDimmer& dimmer, const int* col) {
                 dimmer.startDimmerMap = CellInt(cells, col[0]);
                 dimmer.numDimmerMap = CellInt(cells, col[1]);
                 TokenName(table, cells.row, col[2], dimmer.name);
             });
}

// Has to run after the faces have been read: each row is checked against the faces present at that
// moment and raises the dimmer count of one of them. A DimmerMaps table placed before the faces
// table finds none.
void ReadDimmerMaps(MapWorld& world, TR_Table* table, RowCells& cells)
{
    static const ColumnSpec specs[] = {
        {"dimmer", nullptr}, {"light_map", nullptr}, {"bin_index", "Missing Column: binIndex"}};
    static const ColumnSpec colorSpec[] = {{"colors...", "Missing Column: colors"}};
    const int ncolors = FindOptionalColumn(table, "ncolors");
    // Captured by reference: row 0 sets it and the later rows reuse the position.
    int colors = -1;
    ReadRows(world.dimmerMaps, table, cells, specs, ColumnsNeeded::WhenRows,
             [&](MapDimmerMap& map, const int* col) {
                 // The colours are looked up on row 0 too, after the three required
                 // columns, so that those are reported first.
                 if (ncolors >= 0 && cells.row == 0)
                     FindColumnsOrFail(table, colorSpec, 1, &colors);
                 map.dimmer = CellInt(cells, col[0]);
                 map.lightMap = CellInt(cells, col[1]);
                 map.bin = CellInt(cells, col[2]);
                 // Set explicitly because the fresh record holds 0, which would read as a table
                 // that states zero colours. PlaceDimmerColors passes over an absent count quietly
                 // but reports a count that does not match.
                 map.colorCount = DIMMER_COLORS_ABSENT;
                 if (ncolors >= 0) {
                     map.colorCount = CellInt(cells, ncolors);
                     RequireCount(table, cells.row, "ncolors", map.colorCount);
                     ReadColors(cells, colors, map.colorCount, map.colors);
                 }
                 // The light map number is used as a face number, since face i and light map i
                 // belong together. It must be checked before the next line indexes the faces with
                 // it.
                 RequireIndex(table->name, cells.row, "light_map", map.lightMap,
                              static_cast<int64_t>(world.faces.size()));
                 // These counts decide how many colour slots PlaceDimmerColors reserves for each
                 // face.
                 world.faces[map.lightMap].dimmerCount++;
             });
}

using TableReader = void (*)(MapWorld&, TR_Table*, RowCells&);

// Ties a table name in the file to the function that reads it and to the message for running out
// of memory while doing so.
struct TableKind {
    const char* name;
    TableReader read;
    const char* outOfMemory; // the message when its records cannot be allocated
};

const char kOutOfMemory[] = "out of memory";
const char kOutOfMemoryDimmers[] = "out of memory:  Dimmers";
const char kOutOfMemoryPolyEntities[] = "ReadBsp:  Error mallocking memory.\n";

// The order of this list has no effect on loading; tables are read in the order the file holds
// them. Names are compared exactly, including case.
constexpr TableKind kTableKinds[] = {
    {"textures", ReadTextures, kOutOfMemory},
    {"world_vertices", ReadWorldVertices, kOutOfMemory},
    {"planes", ReadPlanes, kOutOfMemory},
    {"texture_systems", ReadTextureSystems, kOutOfMemory},
    {"faces", ReadFaces, kOutOfMemory},
    {"light_maps", ReadLightMaps, kOutOfMemory},
    {"BspNodes", ReadBspNodes, kOutOfMemory},
    {"PolyEntities", ReadPolyEntities, kOutOfMemoryPolyEntities},
    {"Dimmers", ReadDimmers, kOutOfMemoryDimmers},
    {"DimmerMaps", ReadDimmerMaps, kOutOfMemoryDimmers},
};

// Hands the table to the reader registered for its name. A table with an unknown name is passed
// over silently, which includes the binary index, whose name begins with '!'.
void ReadTable(MapWorld& world, TR_Table* table, RowCells& cells)
{
    for (const TableKind& kind : kTableKinds)
        if (std::strcmp(table->name, kind.name) == 0) {
            // The whole reader runs inside the wrapper, so the allocations for a single row, such
            // as a face's vertices, are covered as well as the record array.
            AllocateOrFail(
                [&] { kind.read(world, table, cells); }, [&] { FailCoded(kind.outOfMemory); });
            return;
        }
}

void RequireRecords(size_t count, const char* message)
{
    if (count == 0)
        FailCoded(message);
}

// An array is empty both when its table is missing and when it has no rows, and the two give the
// same message. Poly entities, dimmers and dimmer maps are optional and so are not tested.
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
// each face's plane, light map and vertices, and each dimmer map's face: all
// must exist. A dimmer map's face was checked when its row was read, but a
// later table may have replaced the faces.
void CheckFaceReferences(const MapWorld& world)
{
    // Equal counts are what allow one number to index both arrays. The writer takes lightMaps[i]
    // for face i, and a dimmer map's light_map is used on faces here and on lightMaps when its
    // bytes are read.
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
    const int64_t faces = world.faces.size();
    for (size_t i = 0; i < world.dimmerMaps.size(); i++)
        RequireIndex(
            "DimmerMaps", static_cast<int>(i), "light_map", world.dimmerMaps[i].lightMap, faces);
}

// Gives each face one colour slot per dimmer map naming it, filled in table
// order; a map whose colours do not match the face's vertices leaves its
// slot black.
void PlaceDimmerColors(MapWorld& world)
{
    for (MapFace& face : world.faces) {
        // A face with 4 vertices named by 2 dimmer maps gets 8 colours: slot 0 is entries 0 to 3,
        // slot 1 entries 4 to 7. MapColor{} is black, so a slot that is never filled stays black.
        // Widening before the multiplication avoids int overflow.
        face.dimmerColors.assign(
            static_cast<size_t>(face.vertexCount) * face.dimmerCount, MapColor{});
        face.dimmersPlaced = 0;
    }
    for (const MapDimmerMap& map : world.dimmerMaps) {
        MapFace& face = world.faces[map.lightMap];
        // The counts were gathered while the rows were read. If a later faces table replaced the
        // records, they are back at 0 while the dimmer maps remain, and copying would run past the
        // end of dimmerColors.
        if (face.dimmersPlaced >= face.dimmerCount)
            FailCoded("no dimmers?");
        if (map.colorCount != DIMMER_COLORS_ABSENT) {
            // A mismatch is only printed and the load goes on. Copying anyway would spill into the
            // next slot or leave this one partly filled.
            if (map.colorCount != face.vertexCount)
                std::printf("vert count mismatch %d %d\n", face.vertexCount, map.colorCount);
            else
                std::copy(map.colors.begin(), map.colors.end(),
                          face.dimmerColors.begin() +
                              static_cast<size_t>(face.dimmersPlaced) * face.vertexCount);
        }
        // Advances even when nothing was copied, so that a slot's number keeps matching its dimmer
        // map. If the first of two maps on a 4-vertex face mismatches, the second still lands at
        // entry 4.
        face.dimmersPlaced++;
    }
}

// The index is recognised by a name starting with '!', and the first such table is used. Null
// means the entity has none.
TR_Table* FindBinaryIndex(TR_Entity* entity)
{
    for (TR_Table* table = TR_NextTable(TR_GetTables(entity)); table; table = TR_NextTable(table))
        if (table->name && table->name[0] == '!')
            return table;
    return nullptr;
}

// Reads the map's record into `data`, exactly `needed` bytes of it. A map
// with no record (bin -1) or no samples keeps no bytes and is written as
// zeros.
void ReadMapBytes(TR_BinaryTable* handle, const char* table, int row, int bin, int64_t needed,
                  std::vector<uint8_t>& data)
{
    // Returning here leaves `data` empty, which WriteMapBytes takes as the request for zeros. With
    // no samples the record number is not looked up at all.
    if (bin == -1 || needed == 0)
        return;
    // A record the index lacks is reported as the data query reports it.
    int length = TR_RequireBinaryLength(handle, bin);
    // Only a record that is too short is fatal. A 16 x 8 map needs 128 bytes: a record of 100
    // fails, while one of 130 is accepted and its first 128 bytes are asked for.
    if (length < needed)
        FailShortRecord(table, row, bin, length, needed);
    data.resize(needed);
    // The cast cannot lose anything: `needed` is at most `length` at this point, and that is an
    // int.
    TR_GetBinaryDataPre(handle, data.data(), bin, static_cast<int>(needed));
}

void RequireNoRecord(const char* table, size_t row, int bin, int64_t needed, const char* tn3Name)
{
    // The exact opposite of the early return in ReadMapBytes: it fires for the maps that would
    // have had bytes read. The two conditions must be changed together.
    if (bin != -1 && needed > 0)
        FatalError("ReadBsp:  %s row %d names binary record %d but %s has no binary index table",
                   table, static_cast<int>(row), bin, tn3Name);
}

// Without an index table no map can have bytes; one that names a record
// would silently come out black.
void RequireNoRecords(const MapWorld& world, const char* tn3Name)
{
    for (size_t i = 0; i < world.lightMaps.size(); i++)
        RequireNoRecord(
            "light_maps", i, world.lightMaps[i].bin, SampleCount(world.lightMaps[i]), tn3Name);
    for (size_t i = 0; i < world.dimmerMaps.size(); i++) {
        const MapDimmerMap& map = world.dimmerMaps[i];
        // A dimmer map has no size of its own; it covers the same samples as the light map it
        // names.
        RequireNoRecord(
            "DimmerMaps", i, map.bin, SampleCount(world.lightMaps[map.lightMap]), tn3Name);
    }
}

void ReadBinaryData(MapWorld& world, TR_Entity* entity, const char* tn3Name)
{
    TR_Table* index = FindBinaryIndex(entity);
    // A level without the index is still valid as long as no map with samples names a record.
    if (!index) {
        RequireNoRecords(world, tn3Name);
        return;
    }
    TR_BinaryTable* handle = nullptr;
    TR_OpenBinaryTableRead(tn3Name, &handle, index);
    for (size_t i = 0; i < world.lightMaps.size(); i++) {
        MapLightMap& map = world.lightMaps[i];
        ReadMapBytes(
            handle, "light_maps", static_cast<int>(i), map.bin, SampleCount(map), map.data);
    }
    for (size_t i = 0; i < world.dimmerMaps.size(); i++) {
        MapDimmerMap& map = world.dimmerMaps[i];
        // Indexing lightMaps with this number relies on CheckFaceReferences, which has checked it
        // against the faces and found as many light maps as faces.
        ReadMapBytes(handle, "DimmerMaps", static_cast<int>(i), map.bin,
                     SampleCount(world.lightMaps[map.lightMap]), map.data);
    }
    TR_CloseBinaryTable(handle);
}

} // namespace

// The order of the steps matters. All tables must be read before the arrays can be compared with
// each other, and both placing the colours and reading the bytes index arrays with numbers that
// only CheckFaceReferences has confirmed.
void ReadBsp(MapWorld& world, TR_Entity* entity, const char* tn3Name)
{
    // One cell buffer serves every table in turn; nothing in it is kept from one row to the next.
    RowCells cells;
    // Tables are read in file order, and ReadDimmerMaps depends on that order.
    for (TR_Table* table = TR_NextTable(TR_GetTables(entity)); table; table = TR_NextTable(table))
        if (table->name)
            ReadTable(world, table, cells);
    CheckCounts(world);
    CheckFaceReferences(world);
    PlaceDimmerColors(world);
    ReadBinaryData(world, entity, tn3Name);
}
