/*
 * Turns a typed level into the tables of a TN3 lit world and writes them to disk through the table
 * library. NormalForm calls one builder per table and leaves the result in a Tn3Fixture as plain
 * cells; the edit functions then change it by table, column or key name, and WriteTn3 hands what
 * is left to the library. Rows refer to companion records by position, so the order in which light
 * maps and dimmer maps are built decides their record numbers. An edit touches just what it names:
 * the counts in the lit keys and the stored records stay as NormalForm set them.
 */
#include "tn3fixture.h"

#include <algorithm>
#include <stdexcept>

#include "tablelib.h"

Cell IntCell(int value)
{
    Cell cell;
    cell.kind = Cell::Int;
    cell.i = value;
    return cell;
}

Cell FloatCell(float value)
{
    Cell cell;
    cell.kind = Cell::Float;
    cell.f = value;
    return cell;
}

Cell TextCell(const std::string& value)
{
    Cell cell;
    cell.kind = Cell::Text;
    cell.text = value;
    return cell;
}

namespace {

// The writer calls take a row but no column, so a cell's place in its row comes from the order of
// the calls. Cells have to be added from left to right.
void AddCell(TR_Table* table, int row, const Cell& cell)
{
    switch (cell.kind) {
    case Cell::Int: TR_AddRowInt(table, row, cell.i); break;
    case Cell::Float: TR_AddRowFloat(table, row, cell.f); break;
    case Cell::Text: TR_AddRowValue(table, row, cell.text.c_str()); break;
    }
}

// The library is told the number of named columns, not the length of the longest row, so rows
// under an open-ended column such as "colors..." carry more cells than that number. A table
// without rows is still made, with its columns and a row count of 0.
TR_Table* BuildTable(const FixtureTable& fixture)
{
    // These pointers lead into the fixture's own strings, so the fixture must not change while the
    // table is being made.
    std::vector<const char*> columns;
    for (const std::string& column : fixture.columns)
        columns.push_back(column.c_str());
    TR_Table* table =
        TR_NewNamedTable(fixture.name.c_str(), columns.data(), static_cast<int>(columns.size()),
                         static_cast<int>(fixture.rows.size()));
    for (size_t r = 0; r < fixture.rows.size(); r++)
        for (const Cell& cell : fixture.rows[r])
            AddCell(table, static_cast<int>(r), cell);
    return table;
}

// Pairs and tables keep their fixture order. `first`, when not null, goes ahead of the other
// tables; that is how the binary index comes to lead the lit entity.
TR_Entity* BuildEntity(const KeyValues& keyValues, const std::vector<FixtureTable>& tables,
                       TR_Table* first)
{
    TR_Entity* entity = nullptr;
    TR_CreateEntity(&entity);
    for (const auto& [key, value] : keyValues)
        TR_AddEntityKeyValue(entity, key.c_str(), value.c_str());
    if (first)
        TR_AddEntityTable(entity, first);
    for (const FixtureTable& table : tables)
        TR_AddEntityTable(entity, BuildTable(table));
    return entity;
}

// Records are added in vector order, so a record's position is the number that the "ostr_bin" and
// "bin_index" cells hold. Closing the handle yields the index table, which the caller has to put
// into the TN3 file.
TR_Table* WriteCompanion(const Tn3Fixture& fixture, const std::string& tn3Path)
{
    TR_BinaryTable* handle = nullptr;
    OpenBinaryTable(tn3Path.c_str(), &handle, static_cast<int>(fixture.records.size()) + 10);
    for (const std::vector<uint8_t>& record : fixture.records)
        AddBinaryData(handle, record.data(), static_cast<int>(record.size()));
    return TR_CloseBinaryTable(handle);
}

// Gives the first column of that name and throws when there is none, so a misspelt name fails the
// test instead of editing nothing. The result is also the cell's position in a row only as far as
// the first open-ended column; beyond it, cells and column names no longer line up.
int ColumnIndex(const FixtureTable& table, const std::string& column)
{
    auto it = std::find(table.columns.begin(), table.columns.end(), column);
    if (it == table.columns.end())
        throw std::runtime_error("fixture table " + table.name + " has no column " + column);
    return static_cast<int>(it - table.columns.begin());
}

} // namespace

void WriteTn3(const Tn3Fixture& fixture, const std::string& tn3Path)
{
    TR_Entity* list = nullptr;
    TR_CreateEntity(&list);
    for (const FixtureEntity& kept : fixture.keptEntities)
        TR_AddEntity(list, BuildEntity(kept.keyValues, kept.tables, nullptr));
    // The companion is written first because closing it produces the index table that the lit
    // entity needs. With the flag off no companion is written and the entity has no index table,
    // while cells that name records keep their numbers.
    TR_Table* index = fixture.writeBinaryIndex ? WriteCompanion(fixture, tn3Path) : nullptr;
    TR_AddEntity(list, BuildEntity(fixture.litKeys, fixture.litTables, index));
    TR_WriteTRIFile(tn3Path.c_str(), list);
}

// The reference points into fixture.litTables, so adding or dropping a table can make it invalid.
// Look the table up again after such a change.
FixtureTable& LitTable(Tn3Fixture& fixture, const std::string& name)
{
    for (FixtureTable& table : fixture.litTables)
        if (table.name == name)
            return table;
    throw std::runtime_error("fixture has no table " + name);
}

// The position is looked up once, before the name is erased, and then serves for the header and
// for each row. Under an open-ended column just one cell per row goes.
void DropColumn(Tn3Fixture& fixture, const std::string& table, const std::string& column)
{
    FixtureTable& t = LitTable(fixture, table);
    int c = ColumnIndex(t, column);
    t.columns.erase(t.columns.begin() + c);
    for (auto& row : t.rows)
        if (c < static_cast<int>(row.size()))
            row.erase(row.begin() + c);
}

// Only the header changes; the cells stay where they are, so a reader that looks for the old name
// finds the column missing while the data is intact.
void RenameColumn(Tn3Fixture& fixture, const std::string& table, const std::string& column,
                  const std::string& newName)
{
    FixtureTable& t = LitTable(fixture, table);
    t.columns[ColumnIndex(t, column)] = newName;
}

// Both lookups use at(), so a row or cell that does not exist throws. The new cell may be of
// another kind than the old one, for example text in a number column.
void SetCell(Tn3Fixture& fixture, const std::string& table, int row, const std::string& column,
             Cell value)
{
    FixtureTable& t = LitTable(fixture, table);
    t.rows.at(row).at(ColumnIndex(t, column)) = value;
}

// The matching count in the lit keys is not updated: after clearing "planes" of a level with 6
// planes, "NumPlanes" still says 6. Use SetLitKey as well when the two have to agree.
void ClearRows(Tn3Fixture& fixture, const std::string& table)
{
    LitTable(fixture, table).rows.clear();
}

// Unlike the functions that go through LitTable, this one does nothing when no table has the name.
// Its count key and the records its rows refer to remain.
void DropTable(Tn3Fixture& fixture, const std::string& table)
{
    auto& tables = fixture.litTables;
    tables.erase(std::remove_if(tables.begin(), tables.end(),
                                [&](const FixtureTable& t) { return t.name == table; }),
                 tables.end());
}

// Replaces the value in place, so the order of the keys is kept; a key that is not there yet is
// added at the end.
void SetLitKey(Tn3Fixture& fixture, const std::string& key, const std::string& value)
{
    for (auto& pair : fixture.litKeys)
        if (pair.first == key) {
            pair.second = value;
            return;
        }
    fixture.litKeys.emplace_back(key, value);
}

// Removes each pair with that key, and does nothing when there is none.
void DropLitKey(Tn3Fixture& fixture, const std::string& key)
{
    auto& keys = fixture.litKeys;
    keys.erase(
        std::remove_if(keys.begin(), keys.end(), [&](const auto& p) { return p.first == key; }),
        keys.end());
}

// The classname is not a separate argument: it has to be one of the pairs. The entity starts
// without tables; a test can add some to the result.
FixtureEntity KeptEntity(const KeyValues& keyValues)
{
    return FixtureEntity{keyValues, {}};
}

// ---------------------------------------------------------------------------
// Normal form

namespace {

// Reads `count` floats from the pointer without a check, so the array behind it must hold at least
// that many. Callers use this to take 3 of a plane's 4 values when they want the normal alone.
void AddFloats(std::vector<Cell>& row, const float* values, int count)
{
    for (int k = 0; k < count; k++)
        row.push_back(FloatCell(values[k]));
}

// Index of a new record holding the bytes, -1 for none.
int AddRecord(Tn3Fixture& fixture, const std::vector<uint8_t>& bytes)
{
    // An empty light map or dimmer map takes no record number, so the ones after it move up. With
    // records for faces 0 and 2 but none for face 1, the light maps get 0, -1 and 1.
    if (bytes.empty())
        return -1;
    fixture.records.push_back(bytes);
    return static_cast<int>(fixture.records.size()) - 1;
}

// The "bin" cell is -1 in every row, the same mark AddRecord gives for no record, since a
// LitTexture has no bytes to store.
FixtureTable TexturesTable(const LitLevel& level)
{
    FixtureTable t{"textures", {"index", "name", "transparent", "bin"}, {}};
    for (size_t i = 0; i < level.textures.size(); i++)
        t.rows.push_back({IntCell(static_cast<int>(i)), TextCell(level.textures[i].name),
                          IntCell(level.textures[i].transparent), IntCell(-1)});
    return t;
}

FixtureTable WorldVerticesTable(const LitLevel& level)
{
    FixtureTable t{"world_vertices", {"index", "x", "y", "z"}, {}};
    for (size_t i = 0; i < level.worldVertices.size(); i++) {
        std::vector<Cell> row{IntCell(static_cast<int>(i))};
        AddFloats(row, level.worldVertices[i].data(), 3);
        t.rows.push_back(row);
    }
    return t;
}

// One vertex per face corner, as the light compiler keeps them.
FixtureTable VerticesTable(const LitLevel& level)
{
    FixtureTable t{
        "vertices", {"index", "x", "y", "z", "texture", "nx", "ny", "nz", "tu", "tv", "wvert"}, {}};
    for (const LitFace& face : level.faces)
        for (int wvert : face.wverts) {
            // The index runs on across faces: a face with 3 corners gets 0 to 2 and the next one
            // starts at 3. A world vertex shared by two faces therefore appears twice, each time
            // with its own face's texture and normal.
            std::vector<Cell> row{IntCell(static_cast<int>(t.rows.size()))};
            AddFloats(row, level.worldVertices.at(wvert).data(), 3);
            row.push_back(IntCell(face.texture));
            // The normal is that of the plane as stored; normalAgree does not flip it. An index
            // outside the level's planes or world vertices throws here rather than giving a broken
            // row.
            AddFloats(row, level.planes.at(face.plane).data(), 3);
            row.push_back(FloatCell(0));
            row.push_back(FloatCell(0));
            row.push_back(IntCell(wvert));
            t.rows.push_back(row);
        }
    return t;
}

FixtureTable PlanesTable(const LitLevel& level)
{
    FixtureTable t{"planes", {"index", "nx", "ny", "nz", "nDotp"}, {}};
    for (size_t i = 0; i < level.planes.size(); i++) {
        std::vector<Cell> row{IntCell(static_cast<int>(i))};
        // All four values are taken here, the last being nDotp.
        AddFloats(row, level.planes[i].data(), 4);
        t.rows.push_back(row);
    }
    return t;
}

FixtureTable TextureSystemsTable(const LitLevel& level)
{
    FixtureTable t{"texture_systems",
                   {"index", "bad", "texture", "orientation", "matches_orientation",
                    "is_standard_scale", "is_standard_offset", "Mx", "My", "Mz", "Nx", "Ny", "Nz",
                    "Px", "Py", "Pz", "ambient_r", "ambient_g", "ambient_b"},
                   {}};
    for (size_t i = 0; i < level.textureSystems.size(); i++) {
        const LitTextureSystem& s = level.textureSystems[i];
        std::vector<Cell> row{IntCell(static_cast<int>(i)),
                              IntCell(s.bad),
                              IntCell(s.texture),
                              IntCell(s.orientation),
                              IntCell(s.matchesOrientation),
                              IntCell(s.isStandardScale),
                              IntCell(s.isStandardOffset)};
        AddFloats(row, s.M.data(), 3);
        AddFloats(row, s.N.data(), 3);
        AddFloats(row, s.P.data(), 3);
        // Ambient is held as floats but written as integers, and the cast cuts off the fraction:
        // 12.9 becomes 12.
        for (float a : s.ambient)
            row.push_back(IntCell(static_cast<int>(a)));
        t.rows.push_back(row);
    }
    return t;
}

// Makes one light map per face, with the face's own index, which is why FacesTable can write its
// row number as "light_map". It also adds the light bytes to the fixture's records, so calling it
// twice would store them twice.
FixtureTable LightMapsTable(const LitLevel& level, Tn3Fixture& fixture)
{
    FixtureTable t{"light_maps",
                   {"index", "bad", "origin_u", "origin_v", "origin_x", "origin_y", "origin_z",
                    "samples_u", "samples_v", "ostr_bin"},
                   {}};
    for (size_t i = 0; i < level.faces.size(); i++) {
        const LitFace& f = level.faces[i];
        std::vector<Cell> row{IntCell(static_cast<int>(i)), IntCell(f.bad), FloatCell(f.originU),
                              FloatCell(f.originV)};
        AddFloats(row, f.origin.data(), 3);
        row.push_back(IntCell(f.samplesU));
        row.push_back(IntCell(f.samplesV));
        row.push_back(IntCell(AddRecord(fixture, f.lightBytes)));
        t.rows.push_back(row);
    }
    return t;
}

// Rows differ in length: 11 fixed cells, then one per corner, then three per colour. A triangle
// with 3 colours has 11 + 3 + 9 = 23 cells under 13 column names. A reader finds where the colours
// begin from "nverts", so that cell has to equal the number of wverts written.
FixtureTable FacesTable(const LitLevel& level)
{
    FixtureTable t{"faces",
                   {"index", "plane", "texture", "texture_system", "light_map", "normal_agree",
                    "smoothing_group", "transparency", "lightmapvalue", "area", "nverts",
                    "wverts...", "colors..."},
                   {}};
    for (size_t i = 0; i < level.faces.size(); i++) {
        const LitFace& f = level.faces[i];
        std::vector<Cell> row{IntCell(static_cast<int>(i)),
                              IntCell(f.plane),
                              IntCell(f.texture),
                              IntCell(f.textureSystem),
                              IntCell(static_cast<int>(i)),
                              IntCell(f.normalAgree),
                              IntCell(f.smoothingGroup),
                              IntCell(f.transparency),
                              IntCell(f.lightmapvalue),
                              FloatCell(f.area),
                              IntCell(static_cast<int>(f.wverts.size()))};
        for (int w : f.wverts)
            row.push_back(IntCell(w));
        for (const Rgb& c : f.colors)
            for (int v : c)
                row.push_back(IntCell(v));
        t.rows.push_back(row);
    }
    return t;
}

// The cells have to follow the 33 names in order: 5 for index, children, plane and solid, 9
// ranges, 9 face ranges, 6 for the box, 3 for the centre and 1 for the radius. Both range arrays
// are copied as they stand, so their element order is the column order.
FixtureTable BspNodesTable(const LitLevel& level)
{
    FixtureTable t{"BspNodes",
                   {"index",
                    "pos_child",
                    "neg_child",
                    "plane",
                    "solid",
                    "start_front",
                    "num_front",
                    "start_agree",
                    "num_agree",
                    "start_disagree",
                    "num_disagree",
                    "start_back",
                    "num_back",
                    "num_children",
                    "face_start_front",
                    "face_num_front",
                    "face_start_agree",
                    "face_num_agree",
                    "face_start_disagree",
                    "face_num_disagree",
                    "face_start_back",
                    "face_num_back",
                    "face_num_children",
                    "bb_min_x",
                    "bb_min_y",
                    "bb_min_z",
                    "bb_max_x",
                    "bb_max_y",
                    "bb_max_z",
                    "bs_center_x",
                    "bs_center_y",
                    "bs_center_z",
                    "bs_radius"},
                   {}};
    for (size_t i = 0; i < level.bspNodes.size(); i++) {
        const LitBspNode& n = level.bspNodes[i];
        std::vector<Cell> row{IntCell(static_cast<int>(i)), IntCell(n.posChild),
                              IntCell(n.negChild), IntCell(n.plane), IntCell(n.solid)};
        for (int v : n.ranges)
            row.push_back(IntCell(v));
        for (int v : n.faceRanges)
            row.push_back(IntCell(v));
        AddFloats(row, n.bbMin.data(), 3);
        AddFloats(row, n.bbMax.data(), 3);
        AddFloats(row, n.bsCenter.data(), 3);
        row.push_back(FloatCell(n.bsRadius));
        t.rows.push_back(row);
    }
    return t;
}

FixtureTable PolyEntitiesTable(const LitLevel& level)
{
    FixtureTable t{"PolyEntities", {"index", "start_face", "num_face"}, {}};
    for (size_t i = 0; i < level.polyEntities.size(); i++)
        t.rows.push_back({IntCell(static_cast<int>(i)), IntCell(level.polyEntities[i].startFace),
                          IntCell(level.polyEntities[i].numFace)});
    return t;
}

// Each dimmer's maps are given as a start and a count, with the start being the sum of the counts
// before it. For maps of dimmers 0, 0, 2 and three dimmers the rows are (0, 2), (2, 0) and (2, 1).
// This holds only if level.dimmerMaps is sorted by dimmer, which is not checked.
FixtureTable DimmersTable(const LitLevel& level)
{
    FixtureTable t{"Dimmers", {"index", "start_dimmer_map", "num_dimmer_map", "name"}, {}};
    int start = 0;
    for (size_t d = 0; d < level.dimmers.size(); d++) {
        int count = static_cast<int>(
            std::count_if(level.dimmerMaps.begin(), level.dimmerMaps.end(),
                          [&](const LitDimmerMap& m) { return m.dimmer == static_cast<int>(d); }));
        t.rows.push_back({IntCell(static_cast<int>(d)), IntCell(start), IntCell(count),
                          TextCell(level.dimmers[d])});
        start += count;
    }
    return t;
}

// "ncolors" counts colours, not cells, so 3 colours are followed by 9 integers. The records are
// added behind those already in the fixture.
FixtureTable DimmerMapsTable(const LitLevel& level, Tn3Fixture& fixture)
{
    FixtureTable t{
        "DimmerMaps", {"index", "dimmer", "light_map", "bin_index", "ncolors", "colors..."}, {}};
    for (size_t i = 0; i < level.dimmerMaps.size(); i++) {
        const LitDimmerMap& m = level.dimmerMaps[i];
        std::vector<Cell> row{IntCell(static_cast<int>(i)), IntCell(m.dimmer), IntCell(m.face),
                              IntCell(AddRecord(fixture, m.bytes)),
                              IntCell(static_cast<int>(m.colors.size()))};
        for (const Rgb& c : m.colors)
            for (int v : c)
                row.push_back(IntCell(v));
        t.rows.push_back(row);
    }
    return t;
}

} // namespace

Tn3Fixture NormalForm(const LitLevel& level)
{
    Tn3Fixture fixture;
    fixture.keptEntities = level.keptEntities;
    auto count = [](size_t n) { return std::to_string(n); };
    // The counts come from the level, not from the tables built below. "NumLightMaps" repeats the
    // number of faces because each face has exactly one light map.
    fixture.litKeys = {
        {"classname", "bsp-faces-light"},
        {"version", "3"},
        {"NumTextures", count(level.textures.size())},
        {"NumTextureSystems", count(level.textureSystems.size())},
        {"NumWVerts", count(level.worldVertices.size())},
        {"NumPlanes", count(level.planes.size())},
        {"NumFaces", count(level.faces.size())},
        {"NumLightMaps", count(level.faces.size())},
        {"NumBspNodes", count(level.bspNodes.size())},
        {"NumPolyEntities", count(level.polyEntities.size())},
        {"NumDimmers", count(level.dimmers.size())},
        {"NumDimmerMaps", count(level.dimmerMaps.size())},
    };
    fixture.litTables.push_back(TexturesTable(level));
    fixture.litTables.push_back(WorldVerticesTable(level));
    fixture.litTables.push_back(VerticesTable(level));
    fixture.litTables.push_back(PlanesTable(level));
    fixture.litTables.push_back(TextureSystemsTable(level));
    // This call has to stay ahead of DimmerMapsTable: both append to fixture.records, and swapping
    // them would renumber the records of both tables.
    fixture.litTables.push_back(LightMapsTable(level, fixture));
    fixture.litTables.push_back(FacesTable(level));
    fixture.litTables.push_back(BspNodesTable(level));
    fixture.litTables.push_back(PolyEntitiesTable(level));
    fixture.litTables.push_back(DimmersTable(level));
    fixture.litTables.push_back(DimmerMapsTable(level, fixture));
    return fixture;
}
