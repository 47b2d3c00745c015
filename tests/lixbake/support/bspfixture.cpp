/*
 * Keeps a test level as plain rows and key-value pairs; nothing reaches the table writer until
 * Write turns them into tables and entities. Adding a texture, vertex, plane, triangle or node
 * returns its row index, which later rows use to refer to it. Indices are stored as given, without
 * a range check. The light key helpers make keys for AddEntity, and the floor square and the
 * sample room are built from the same public calls.
 */
#include "bspfixture.h"

#include <algorithm>
#include <cstdio>
#include <functional>

#include "tablelib.h"

namespace {

// Joins the values with single spaces: {128, 128, 200} becomes "128 128 200".
std::string Numbers(const float* values, int count)
{
    std::string text;
    for (int i = 0; i < count; i++) {
        char number[32];
        // %g keeps six significant digits, which hides the error of widening a float: 0.6f is
        // about 0.60000002 as a double but is written as 0.6.
        std::snprintf(number, sizeof number, "%g", double(values[i]));
        if (i)
            text += ' ';
        text += number;
    }
    return text;
}

TR_Entity* MakeEntity(const FixtureKeys& keys)
{
    TR_Entity* entity = nullptr;
    TR_CreateEntity(&entity);
    for (const auto& [key, value] : keys)
        TR_AddEntityKeyValue(entity, key.c_str(), value.c_str());
    return entity;
}

// One cell writer per column: writes the value of the column for a row.
using CellWriter = std::function<void(TR_Table*, int row)>;
struct Column {
    const char* name;
    CellWriter write;
};

} // namespace

// The order of the first pairs matters, as SpotLightKeys overwrites the second one by position. An
// empty name adds no "name" key at all, rather than a key with an empty value.
FixtureKeys OmniLightKeys(const float origin[3], const float color[3], float intensity,
                          const std::string& name)
{
    FixtureKeys keys = {{"classname", "thing"},
                        {"thingtype", "OMNILIGHT"},
                        {"origin", Numbers(origin, 3)},
                        {"color", Numbers(color, 3)},
                        {"intensity", Numbers(&intensity, 1)}};
    if (!name.empty())
        keys.push_back({"name", name});
    return keys;
}

FixtureKeys SpotLightKeys(const float origin[3], const float color[3], float intensity,
                          const float direction[3], float hotspot, float falloff,
                          const std::string& name)
{
    FixtureKeys keys = OmniLightKeys(origin, color, intensity, name);
    // Index 1 is the "thingtype" pair; a key put ahead of it in OmniLightKeys would make this line
    // overwrite the wrong value.
    keys[1].second = "SPOTLIGHT";
    keys.push_back({"direction", Numbers(direction, 3)});
    keys.push_back({"hotspot", Numbers(&hotspot, 1)});
    keys.push_back({"falloff", Numbers(&falloff, 1)});
    return keys;
}

BspFixture::BspFixture()
{
    bspKeys_ = {{"classname", "bsp"}, {"version", "3"}};
}

int BspFixture::AddTexture(const std::string& name, int transparent)
{
    textures_.push_back({name, transparent});
    return int(textures_.size()) - 1;
}

int BspFixture::AddVertex(const FixtureVertex& vertex)
{
    vertices.push_back(vertex);
    return int(vertices.size()) - 1;
}

// nDotp is the dot product of the normal and any point on the plane: a ceiling facing down at z =
// 256 has -256. The normal is stored as given, without being normalised.
int BspFixture::AddPlane(float nx, float ny, float nz, float nDotp)
{
    planes_.push_back({{nx, ny, nz, nDotp}});
    return int(planes_.size()) - 1;
}

int BspFixture::AddTriangle(const FixtureTriangle& triangle)
{
    triangles.push_back(triangle);
    return int(triangles.size()) - 1;
}

// Fans the quad out from its first corner. With ten vertices already present the corners become 10
// to 13 and the triangles (10, 11, 12) and (10, 12, 13). Both halves copy the area unchanged, so
// it must be that of one triangle, not of the quad.
int BspFixture::AddQuad(const FixtureVertex (&corners)[4], const FixtureTriangle& triangle)
{
    int first = -1;
    for (const FixtureVertex& corner : corners) {
        int index = AddVertex(corner);
        if (first < 0)
            first = index;
    }
    int start = int(triangles.size());
    for (int half = 0; half < 2; half++) {
        FixtureTriangle t = triangle;
        t.v1 = first;
        t.v2 = first + 1 + half;
        t.v3 = first + 2 + half;
        AddTriangle(t);
    }
    return start;
}

int BspFixture::AddNode(const FixtureNode& node)
{
    nodes.push_back(node);
    return int(nodes.size()) - 1;
}

void BspFixture::AddEntity(const FixtureKeys& keys)
{
    entities_.push_back(keys);
}

// An existing key keeps its place and only its value changes, so no key is doubled; a new key goes
// to the end.
void BspFixture::SetBspKey(const std::string& key, const std::string& value)
{
    for (auto& pair : bspKeys_)
        if (pair.first == key) {
            pair.second = value;
            return;
        }
    bspKeys_.push_back({key, value});
}

void BspFixture::RemoveBspKey(const std::string& key)
{
    bspKeys_.erase(std::remove_if(bspKeys_.begin(), bspKeys_.end(),
                                  [&](const auto& pair) { return pair.first == key; }),
                   bspKeys_.end());
}

// Only records the pair; Write leaves the column out later. Names are compared exactly, so
// "bspnodes" would not match the "BspNodes" table.
void BspFixture::OmitColumn(const std::string& table, const std::string& column)
{
    omitted_.push_back({table, column});
}

bool BspFixture::Omitted(const std::string& table, const std::string& column) const
{
    return std::find(omitted_.begin(), omitted_.end(), std::make_pair(table, column)) !=
           omitted_.end();
}

namespace {

// Cells are added by row with no column number, so the writers must run in the same order as the
// column names were set. Filtering the columns once, before both loops, keeps the two in step when
// some are omitted.
void AddTable(TR_Entity* entity, const char* name, int rows, const std::vector<Column>& all,
              const std::function<bool(const char*)>& omitted)
{
    // With no rows the entity gets no table of this name, not an empty one.
    if (rows == 0)
        return;
    std::vector<const Column*> columns;
    for (const Column& column : all)
        if (!omitted(column.name))
            columns.push_back(&column);
    TR_Table* table = nullptr;
    TR_CreateTable(&table);
    TR_SetTableName(table, name);
    SetTableColumns(table, int(columns.size()));
    for (size_t i = 0; i < columns.size(); i++)
        TR_SetColumnName(table, int(i), columns[i]->name);
    SetTableRows(table, rows);
    for (int row = 0; row < rows; row++)
        for (const Column* column : columns)
            column->write(table, row);
    TR_AddEntityTable(entity, table);
}

// Copies get into the writer, which therefore stays usable after the function passed in is gone.
CellWriter IntCell(const std::function<int(int)>& get)
{
    return [get](TR_Table* table, int row) { TR_AddRowInt(table, row, get(row)); };
}

CellWriter FloatCell(const std::function<float(int)>& get)
{
    return [get](TR_Table* table, int row) { TR_AddRowFloat(table, row, get(row)); };
}

} // namespace

// Builds fresh entities on each call and leaves the fixture unchanged, so a test can write, alter
// the fixture and write again.
void BspFixture::Write(const std::string& path) const
{
    TR_Entity* bsp = MakeEntity(bspKeys_);
    auto omittedIn = [this](const char* table) {
        return [this, table](const char* column) { return Omitted(table, column); };
    };

    AddTable(
        bsp, "textures", int(textures_.size()),
        {{"name", [this](TR_Table* t, int r) { TR_AddRowValue(t, r, textures_[r].name.c_str()); }},
         {"transparent", IntCell([this](int r) { return textures_[r].transparent; })}},
        omittedIn("textures"));

    // This alias and those below refer to the fixture's own vectors, so the writers read the rows
    // in place while AddTable runs.
    const auto& v = vertices;
    AddTable(bsp, "vertices", int(v.size()),
             {{"x", FloatCell([&v](int r) { return v[r].x; })},
              {"y", FloatCell([&v](int r) { return v[r].y; })},
              {"z", FloatCell([&v](int r) { return v[r].z; })},
              {"nx", FloatCell([&v](int r) { return v[r].nx; })},
              {"ny", FloatCell([&v](int r) { return v[r].ny; })},
              {"nz", FloatCell([&v](int r) { return v[r].nz; })},
              {"tu", FloatCell([&v](int r) { return v[r].tu; })},
              {"tv", FloatCell([&v](int r) { return v[r].tv; })},
              {"texture", IntCell([&v](int r) { return v[r].texture; })}},
             omittedIn("vertices"));

    const auto& p = planes_;
    AddTable(bsp, "planes", int(p.size()),
             {{"nx", FloatCell([&p](int r) { return p[r].n[0]; })},
              {"ny", FloatCell([&p](int r) { return p[r].n[1]; })},
              {"nz", FloatCell([&p](int r) { return p[r].n[2]; })},
              {"nDotp", FloatCell([&p](int r) { return p[r].n[3]; })}},
             omittedIn("planes"));

    const auto& t = triangles;
    AddTable(bsp, "triangles", int(t.size()),
             {{"v1", IntCell([&t](int r) { return t[r].v1; })},
              {"v2", IntCell([&t](int r) { return t[r].v2; })},
              {"v3", IntCell([&t](int r) { return t[r].v3; })},
              {"plane", IntCell([&t](int r) { return t[r].plane; })},
              {"texture", IntCell([&t](int r) { return t[r].texture; })},
              {"normal_agree", IntCell([&t](int r) { return t[r].normal_agree; })},
              {"smoothing_group", IntCell([&t](int r) { return t[r].smoothing_group; })},
              {"area", FloatCell([&t](int r) { return t[r].area; })},
              {"entity_index", IntCell([&t](int r) { return t[r].entity_index; })},
              {"cast_shadows", IntCell([&t](int r) { return t[r].cast_shadows; })},
              {"rcv_shadows", IntCell([&t](int r) { return t[r].rcv_shadows; })},
              {"transparency", IntCell([&t](int r) { return t[r].transparency; })},
              {"lightmapvalue", IntCell([&t](int r) { return t[r].lightmapvalue; })},
              {"ambient_r", FloatCell([&t](int r) { return t[r].ambient[0]; })},
              {"ambient_g", FloatCell([&t](int r) { return t[r].ambient[1]; })},
              {"ambient_b", FloatCell([&t](int r) { return t[r].ambient[2]; })}},
             omittedIn("triangles"));

    const auto& n = nodes;
    AddTable(bsp, "BspNodes", int(n.size()),
             {{"pos_child", IntCell([&n](int r) { return n[r].pos_child; })},
              {"neg_child", IntCell([&n](int r) { return n[r].neg_child; })},
              {"plane", IntCell([&n](int r) { return n[r].plane; })},
              {"solid", IntCell([&n](int r) { return n[r].solid; })},
              {"bb_min_x", FloatCell([&n](int r) { return n[r].bb_min[0]; })},
              {"bb_min_y", FloatCell([&n](int r) { return n[r].bb_min[1]; })},
              {"bb_min_z", FloatCell([&n](int r) { return n[r].bb_min[2]; })},
              {"bb_max_x", FloatCell([&n](int r) { return n[r].bb_max[0]; })},
              {"bb_max_y", FloatCell([&n](int r) { return n[r].bb_max[1]; })},
              {"bb_max_z", FloatCell([&n](int r) { return n[r].bb_max[2]; })},
              {"bs_center_x", FloatCell([&n](int r) { return n[r].bs_center[0]; })},
              {"bs_center_y", FloatCell([&n](int r) { return n[r].bs_center[1]; })},
              {"bs_center_z", FloatCell([&n](int r) { return n[r].bs_center[2]; })},
              {"bs_radius", FloatCell([&n](int r) { return n[r].bs_radius; })},
              {"start_front", IntCell([&n](int r) { return n[r].start_front; })},
              {"num_front", IntCell([&n](int r) { return n[r].num_front; })},
              {"start_agree", IntCell([&n](int r) { return n[r].start_agree; })},
              {"num_agree", IntCell([&n](int r) { return n[r].num_agree; })},
              {"start_disagree", IntCell([&n](int r) { return n[r].start_disagree; })},
              {"num_disagree", IntCell([&n](int r) { return n[r].num_disagree; })},
              {"start_back", IntCell([&n](int r) { return n[r].start_back; })},
              {"num_back", IntCell([&n](int r) { return n[r].num_back; })},
              {"num_children", IntCell([&n](int r) { return n[r].num_children; })}},
             omittedIn("BspNodes"));

    TR_Entity* list = nullptr;
    TR_CreateEntity(&list);
    // Runs one step past the last entity so that a position equal to their number puts "bsp" at
    // the end. With two entities and position 1 the order is entity 0, "bsp", entity 1. A position
    // of -1, or one above the number of entities, matches no step and leaves "bsp" out.
    for (size_t i = 0; i <= entities_.size(); i++) {
        if (int(i) == bspPosition_)
            TR_AddEntity(list, bsp);
        if (i < entities_.size())
            TR_AddEntity(list, MakeEntity(entities_[i]));
    }
    TR_WriteTRIFile(path.c_str(), list);
}

int AddFloorVertex(BspFixture& fixture, float x, float y)
{
    FixtureVertex v;
    v.x = x;
    v.y = y;
    v.nz = 1;
    v.tu = x / 64;
    v.tv = y / 64;
    return fixture.AddVertex(v);
}

// Needs an empty fixture: the triangles name vertices 0 to 3 by fixed number, and plane 0, texture
// 0 and first triangle 0 come from the defaults, whatever indices the calls here return.
void AddFloorSquare(BspFixture& fixture)
{
    fixture.AddTexture("floor");
    fixture.AddPlane(0, 0, 1, 0);
    // Clockwise seen from above, the side the floor faces, like the walls of the sample room.
    const float corners[4][2] = {{0, 0}, {0, 64}, {64, 64}, {64, 0}};
    for (const auto& c : corners)
        AddFloorVertex(fixture, c[0], c[1]);
    FixtureTriangle t;
    t.v1 = 0, t.v2 = 1, t.v3 = 2;
    fixture.AddTriangle(t);
    // v1 is still 0, so this half is (0, 2, 3) and shares the diagonal with the first.
    t.v2 = 2, t.v3 = 3;
    fixture.AddTriangle(t);
    FixtureNode node;
    node.num_agree = 2;
    fixture.AddNode(node);
}

BspFixture ValidSquare()
{
    BspFixture fixture;
    AddFloorSquare(fixture);
    // The light hangs over the middle of the square, so all four corners are equally far from it:
    // sqrt(32 x 32 + 32 x 32 + 100 x 100), about 109.8 units.
    const float o[3] = {32, 32, 100}, white[3] = {1, 1, 1};
    fixture.AddEntity(OmniLightKeys(o, white, 200));
    return fixture;
}

// ---------------------------------------------------------------------------
// The sample room

namespace {

// The normal points into the room and has exactly one non-zero component, which WallUv relies on
// to choose the two axes.
struct Wall {
    float normal[3];
    float nDotp;
    float corners[4][3]; // clockwise seen from inside the room
    int texture;
};

// u and v along the wall's two axes, one repeat per 64 units.
void WallUv(const Wall& wall, const float* p, float& tu, float& tv)
{
    const float scale = 1.0f / 64.0f;
    if (wall.normal[2] != 0) {
        tu = p[0] * scale;
        tv = p[1] * scale;
    } else if (wall.normal[0] != 0) {
        tu = p[1] * scale;
        // Height is negated, so v falls as z rises: at z = 256 it is -4. Subtracting from 0.0f
        // gives a plain zero at z = 0, where -p[2] would give negative zero.
        tv = (0.0f - p[2]) * scale;
    } else {
        tu = p[0] * scale;
        tv = (0.0f - p[2]) * scale;
    }
}

} // namespace

// Needs an empty fixture, because the walls name textures 0 and 1 and the node chain takes the
// wall number as the node index. Walls share no vertices, since normals differ where they meet: 24
// vertices and 12 triangles in all.
void BuildSampleRoom(BspFixture& fixture)
{
    const float X = 512, Y = 512, Z = 256;
    const Wall walls[6] = {
        {{0, 0, 1}, 0, {{0, 0, 0}, {0, Y, 0}, {X, Y, 0}, {X, 0, 0}}, 0},   // floor
        {{0, 0, -1}, -Z, {{0, 0, Z}, {X, 0, Z}, {X, Y, Z}, {0, Y, Z}}, 1}, // ceiling
        {{1, 0, 0}, 0, {{0, 0, 0}, {0, 0, Z}, {0, Y, Z}, {0, Y, 0}}, 1},   // west
        {{-1, 0, 0}, -X, {{X, 0, 0}, {X, Y, 0}, {X, Y, Z}, {X, 0, Z}}, 1}, // east
        {{0, 1, 0}, 0, {{0, 0, 0}, {X, 0, 0}, {X, 0, Z}, {0, 0, Z}}, 1},   // south
        {{0, -1, 0}, -Y, {{0, Y, 0}, {0, Y, Z}, {X, Y, Z}, {X, Y, 0}}, 1}, // north
    };
    fixture.AddTexture("stone_floor");
    fixture.AddTexture("plaster_wall");
    for (int w = 0; w < 6; w++) {
        const Wall& wall = walls[w];
        int plane = fixture.AddPlane(wall.normal[0], wall.normal[1], wall.normal[2], wall.nDotp);
        FixtureVertex corners[4];
        for (int c = 0; c < 4; c++) {
            FixtureVertex& v = corners[c];
            v.x = wall.corners[c][0];
            v.y = wall.corners[c][1];
            v.z = wall.corners[c][2];
            v.nx = wall.normal[0];
            v.ny = wall.normal[1];
            v.nz = wall.normal[2];
            v.texture = wall.texture;
            WallUv(wall, wall.corners[c], v.tu, v.tv);
        }
        FixtureTriangle t;
        t.plane = plane;
        t.texture = wall.texture;
        // The area of one triangle, half the wall: 131072 for floor and ceiling, 65536 for each
        // side wall.
        t.area = (w < 2 ? X * Y : (w < 4 ? Y * Z : X * Z)) / 2;
        t.ambient[0] = t.ambient[1] = t.ambient[2] = 0.05f;
        int start = fixture.AddQuad(corners, t);
        FixtureNode node;
        node.plane = plane;
        // With all normals pointing inwards, a point inside the room is on the positive side of
        // every plane, so following pos_child from node 0 passes all six walls. The last one ends
        // the chain with -1.
        node.pos_child = w < 5 ? w + 1 : -1;
        node.start_agree = start;
        node.num_agree = 2;
        // The counts of these three ranges stay 0, so they are empty; the wall's two triangles are
        // held by the agree range alone.
        node.start_front = node.start_disagree = node.start_back = start;
        node.bb_max[0] = X;
        node.bb_max[1] = Y;
        node.bb_max[2] = Z;
        node.bs_center[0] = X / 2;
        node.bs_center[1] = Y / 2;
        node.bs_center[2] = Z / 2;
        // Half the room's diagonal: sqrt(256 x 256 + 256 x 256 + 128 x 128) is exactly 384, so the
        // sphere passes through all eight corners. It must change with X, Y or Z.
        node.bs_radius = 384;
        node.num_children = w < 5 ? 1 : 0;
        fixture.AddNode(node);
    }
    fixture.AddEntity({{"classname", "worldspawn"}, {"message", "sample room"}});
    const float white[3] = {1, 1, 1}, warm[3] = {1, 0.8f, 0.6f};
    const float lamp[3] = {128, 128, 200}, corner[3] = {400, 400, 200}, spot[3] = {256, 256, 240};
    const float down[3] = {0, 0, -1};
    // Full light up to the first distance, none beyond the second.
    const FixtureKeys::value_type lampRange = {"attenuation", "200 600"};
    // This light hangs 200 units up, past its first distance, so even the floor straight below it
    // gets less than full light. The lamp, also 200 up, just reaches the floor in full, and the
    // spot, 240 up, does so with 10 units to spare.
    const FixtureKeys::value_type cornerRange = {"attenuation", "150 450"};
    const FixtureKeys::value_type spotRange = {"attenuation", "250 500"};
    FixtureKeys lampKeys = OmniLightKeys(lamp, white, 0.6f);
    lampKeys.push_back(lampRange);
    FixtureKeys cornerKeys = OmniLightKeys(corner, warm, 0.5f, "dim_corner");
    cornerKeys.push_back(cornerRange);
    FixtureKeys spotKeys = SpotLightKeys(spot, white, 0.8f, down, 40, 60);
    spotKeys.push_back(spotRange);
    // AddEntity copies the keys, so the attenuation pairs have to be in place by now.
    fixture.AddEntity(lampKeys);
    fixture.AddEntity(cornerKeys);
    fixture.AddEntity(spotKeys);
    fixture.AddEntity(
        {{"classname", "thing"}, {"thingtype", "PLAYERSTART"}, {"origin", "256 256 40"}});
}
