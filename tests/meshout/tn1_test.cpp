// World table export: the TN1 file's exact text, global numbering, class
// names, thing entities, materials, user pairs, and the failure and cancel
// rules.
#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>

#include "meshtest.h"
#include "tablelib.h"
#include "tn1.h"

namespace {

// Runs the world table exporter on scenes built in memory and checks the TN1 file it leaves, both
// as raw text and as entities loaded back through the table library. A test fills scene, may plan
// a cancel in host, then calls Export() or RunExporter with the fixture's path. The loaded list
// opens with the maxexport header, so entities of the scene start at index 1. Small readers turn
// the library's linked lists and row cells into vectors and strings, which makes order part of the
// comparisons. Separate tests call the name and user property helpers directly, without a file.
typedef std::vector<std::pair<std::string, std::string>> Pairs;

// The walk starts at keyValues->next because the first node is only the list head. Pairs come out
// in list order and repeated keys are kept, so comparing with a Pairs value also checks the order
// in which they were added.
Pairs EntityPairs(TR_Entity* entity)
{
    Pairs pairs;
    for (TR_KeyValue* kv = entity->keyValues->next; kv; kv = kv->next)
        pairs.emplace_back(kv->key, kv->value);
    return pairs;
}

std::vector<std::string> TableNames(TR_Entity* entity)
{
    std::vector<std::string> names;
    for (TR_Table* t = entity->tables->next; t; t = t->next)
        names.push_back(t->name);
    return names;
}

// Skips the list head too, so index 0 is the first real entity. The vector only points into the
// loaded list and owns nothing.
std::vector<TR_Entity*> Entities(TR_Entity* list)
{
    std::vector<TR_Entity*> entities;
    for (TR_Entity* e = list->next; e; e = e->next)
        entities.push_back(e);
    return entities;
}

std::string RowToken(TR_Table* table, int row, int column)
{
    char* token = nullptr;
    TR_GetRowToken(table, row, column, &token);
    std::string text = token ? token : "<none>";
    free(token);
    return text;
}

// value starts at 0, so a cell for which the call stores nothing reads as 0. Use RowToken where a
// missing cell must be told apart from a zero.
int RowInt(TR_Table* table, int row, int column)
{
    int value = 0;
    TR_GetRowTokenInt(table, row, column, &value);
    return value;
}

class Tn1Export : public ::testing::Test {
protected:
    // Exports the scene and loads the written file back.
    std::vector<TR_Entity*> Export()
    {
        // EXPECT and not ASSERT, because a fatal gtest check can't be used in a function that
        // returns a value. After a failed export the load below is therefore still tried.
        EXPECT_EQ(RunExporter(WORLD_TABLE_EXPORTER, path, host), HOST_EXPORT_SUCCEEDED);
        return Entities(LoadTRIFile(path.c_str()));
    }
    // The order of these members matters: path is made from dir and host from scene, and C++
    // builds members from top to bottom.
    TempDir dir;
    std::string path = dir.Path("level.tn1");
    MemScene scene;
    MemHost host{scene};
};

// Compares the whole file as text, so spacing, line ends and number format are all pinned here,
// and a wanted change of format must be made in this test too. The node matrix moves the box:
// vertex 7 is 1 2 3 in the mesh and 11 22 33 in the file.
TEST_F(Tn1Export, SingleBoxFile)
{
    MemNode* box = scene.AddBox("Box01", Point3(0, 0, 0), Point3(1, 2, 3));
    box->nodeTM = TransMatrix(Point3(10, 20, 30));
    EXPECT_EQ(RunExporter(WORLD_TABLE_EXPORTER, path, host), HOST_EXPORT_SUCCEEDED);
    // The deltas 1 2 3 are the size of the box, and numpoly is 1 for the one node, not 12 for its
    // triangles. Two faces in a row share a side, hence one normal and one smoothing bit: 1, 2, 4,
    // 8, 16, 32. The tables lie inside the braces of their entity, so the text ends with two
    // closing braces.
    std::string expected = CrLfLines({
        "{",
        "    \"classname\" \"maxexport\"",
        "    \"version\" \"3\"",
        "    \"numpoly\" \"1\"",
        "    \"xDelta\" \"1\"",
        "    \"yDelta\" \"2\"",
        "    \"zDelta\" \"3\"",
        "}",
        "{",
        "    \"classname\" \"world\"",
        "    \"name\" \"BOX01\"",
        "    \"cast_shadows\" \"1\"",
        "    \"rcv_shadows\" \"1\"",
        "    \"origin\" \"10 20 30\"",
        "{",
        "table vertices 8 4 index x y z ",
        " 0 10 20 30",
        " 1 11 20 30",
        " 2 10 22 30",
        " 3 11 22 30",
        " 4 10 20 33",
        " 5 11 20 33",
        " 6 10 22 33",
        " 7 11 22 33",
        "}",
        "{",
        "table faces 12 13 index vert0 vert1 vert2 nx ny nz texture smoothing_group ambient_r "
        "ambient_g "
        "ambient_b emmisive ",
        " 0 0 2 3 0 0 -1 default 1 0 0 0 0",
        " 1 0 3 1 0 0 -1 default 1 0 0 0 0",
        " 2 4 5 7 0 0 1 default 2 0 0 0 0",
        " 3 4 7 6 0 0 1 default 2 0 0 0 0",
        " 4 0 1 5 0 -1 0 default 4 0 0 0 0",
        " 5 0 5 4 0 -1 0 default 4 0 0 0 0",
        " 6 1 3 7 1 0 0 default 8 0 0 0 0",
        " 7 1 7 5 1 0 0 default 8 0 0 0 0",
        " 8 3 2 6 0 1 0 default 16 0 0 0 0",
        " 9 3 6 7 0 1 0 default 16 0 0 0 0",
        " 10 2 0 4 -1 0 0 default 32 0 0 0 0",
        " 11 2 4 6 -1 0 0 default 32 0 0 0 0",
        "}",
        "}",
    });
    EXPECT_EQ(ReadFile(path), expected);
    EXPECT_EQ(host.ProgressTitles(), std::vector<std::string>{"Exporting TN1 file"});
    EXPECT_EQ(host.ProgressEnds(), 1);
    EXPECT_TRUE(host.Messages().empty());
}

// Vertex and face numbers run on through the whole file instead of starting again in each entity.
// Box A uses vertices 0 to 7 and faces 0 to 11, so B must start at vertex 8 and face 12. Counting
// the four loose vertices of the empty mesh would make B start at 12.
TEST_F(Tn1Export, TwoBoxesNumberGlobally)
{
    scene.AddBox("A", Point3(0, 0, 0), Point3(1, 1, 1));
    Mesh empty;
    empty.resizeVerts(4);
    scene.AddMesh("Empty", empty);
    scene.AddBox("B", Point3(0, 0, 0), Point3(1, 1, 1));
    std::vector<TR_Entity*> entities = Export();
    // The faceless mesh adds no entity and shifts no number.
    ASSERT_EQ(entities.size(), 3u);
    // numpoly counts the collected nodes, including the faceless mesh that gets no entity. It is 3
    // here while only two mesh entities follow the header.
    EXPECT_EQ(EntityPairs(entities[0])[2], (std::pair<std::string, std::string>("numpoly", "3")));
    TR_Entity* second = entities[2];
    EXPECT_EQ(EntityPairs(second)[1].second, "B");
    TR_Table* vertices = TR_FindTable(second, "vertices");
    TR_Table* faces = TR_FindTable(second, "faces");
    // Fatal checks, since the loops below would otherwise read rows through a null table.
    ASSERT_NE(vertices, nullptr);
    ASSERT_NE(faces, nullptr);
    for (int v = 0; v < 8; ++v)
        EXPECT_EQ(RowInt(vertices, v, 0), 8 + v);
    // Corners of the box's first face before the shift. With 8 vertices ahead of it, the face must
    // read 8, 10, 11.
    const int first_face[3] = {0, 2, 3};
    for (int f = 0; f < 12; ++f)
        EXPECT_EQ(RowInt(faces, f, 0), 12 + f);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(RowInt(faces, 0, 1 + k), 8 + first_face[k]);
}

// The class name in the user text picks one of two forms. World entities get shadow flags and the
// two tables; a thing gets a normal and no tables. In both forms the user's own pairs come after
// the built-in ones and before origin.
TEST_F(Tn1Export, ClassNamesDecideWorldOrThing)
{
    MemNode* quoted = scene.AddBox("Quoted", Point3(0, 0, 0), Point3(1, 1, 1));
    quoted->userText = "\"classname\" = \"polyentity\"\n";
    MemNode* bare = scene.AddBox("Bare", Point3(0, 0, 0), Point3(1, 1, 1));
    // The value has no quotes, so it forms no user pair. The node is still exported with tables,
    // but without a classname pair.
    bare->userText = "\"classname\" = polyentity\n";
    MemNode* upper = scene.AddBox("Upper", Point3(0, 0, 0), Point3(1, 1, 1));
    // The capital W must not turn the node into a thing. The text also ends without a line break,
    // which the reader has to accept.
    upper->userText = "\"classname\" = \"World\"";
    MemNode* door = scene.AddBox("Door", Point3(0, 0, 0), Point3(1, 1, 1));
    // Uses CR LF line ends, and neither character may end up in a key or value.
    door->userText = "\"classname\" = \"door\"\r\n\"speed\" = \"40\"\r\n";
    door->nodeTM = TransMatrix(Point3(4, 5, 6));
    std::vector<TR_Entity*> entities = Export();
    ASSERT_EQ(entities.size(), 5u);
    EXPECT_EQ(EntityPairs(entities[1]), (Pairs{{"name", "QUOTED"},
                                               {"cast_shadows", "1"},
                                               {"rcv_shadows", "1"},
                                               {"classname", "polyentity"},
                                               {"origin", "0 0 0"}}));
    EXPECT_EQ(TableNames(entities[1]), (std::vector<std::string>{"vertices", "faces"}));
    EXPECT_EQ(
        EntityPairs(entities[2]),
        (Pairs{
            {"name", "BARE"}, {"cast_shadows", "1"}, {"rcv_shadows", "1"}, {"origin", "0 0 0"}}));
    EXPECT_EQ(TableNames(entities[2]).size(), 2u);
    EXPECT_EQ(EntityPairs(entities[3])[0], (std::pair<std::string, std::string>("name", "UPPER")));
    EXPECT_EQ(TableNames(entities[3]).size(), 2u);
    EXPECT_EQ(EntityPairs(entities[4]), (Pairs{{"name", "DOOR"},
                                               {"normal", "1 0 0"},
                                               {"classname", "door"},
                                               {"speed", "40"},
                                               {"origin", "4 5 6"}}));
    EXPECT_TRUE(TableNames(entities[4]).empty());
}

// Checks that the exporter really passes node names through the clean-up. Index 1 is the name,
// because a world entity without user text starts with its classname.
TEST_F(Tn1Export, NodeNamesAreSanitised)
{
    scene.AddBox("Wall #2/a", Point3(0, 0, 0), Point3(1, 1, 1));
    std::vector<TR_Entity*> entities = Export();
    EXPECT_EQ(EntityPairs(entities[1])[1].second, "WALL__2_A");
}

// Letters become upper case, and a blank, '#' or '/' becomes '_', while '-', '.' and digits stay.
// Replacement goes character by character, so neighbours are not merged: the blank and '#' in
// "Wall #2/a" give two underscores.
TEST(Tn1Names, SanitizeNodeName)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Wall #2/a", "WALL__2_A"}, {"box01", "BOX01"}, {"", ""}, {"a-b.c", "A-B.C"}, {"  ", "__"}};
    for (const auto& c : cases)
        EXPECT_EQ(SanitizeNodeName(c.first), c.second) << c.first;
}

// Follows a material from its name and colours to the face columns: 7 is the texture, 9 to 11 the
// ambient colour and 12 the emissive value. Box "Plain" has one material for every side, box
// "Multi" picks one per side.
TEST_F(Tn1Export, FaceMaterials)
{
    MemStdMat* stone = scene.AddStdMat("stone.tga");
    stone->ambient = Color{0.5f, 0.25f, 1.0f};
    // Expected back as 0.5 in column 12, so the value is scaled on its way to the file.
    stone->selfIllum = 5.0f;
    // The name starts with a dot, so cutting at that dot would leave nothing. It must be kept as
    // it is.
    MemStdMat* hidden = scene.AddStdMat(".hidden");
    // The name is cut at its first dot, giving "glass" and not "glass.v2". This material is not a
    // standard one: its ambient colour is exported, but its emissive column stays 0.
    MemMtl* other = scene.AddOtherMtl("glass.v2.png", Class_ID(0x7777, 0));
    other->ambient = Color{0.1f, 0.2f, 0.3f};
    // Position in this list is the sub-material number. The null in slot 2 must come out as
    // texture "default" with zero colours.
    MemMtl* multi = scene.AddMultiMtl("multi", {stone, hidden, nullptr, other});
    scene.AddBox("Plain", Point3(0, 0, 0), Point3(1, 1, 1))->mtl = stone;
    scene.AddBox("Multi", Point3(0, 0, 0), Point3(1, 1, 1))->mtl = multi;
    std::vector<TR_Entity*> entities = Export();
    TR_Table* plain = TR_FindTable(entities[1], "faces");
    EXPECT_EQ(RowToken(plain, 0, 7), "stone");
    for (int c = 9; c <= 12; ++c)
        EXPECT_EQ(
            RowToken(plain, 5, c), (std::vector<std::string>{"0.5", "0.25", "1", "0.5"}[c - 9]))
            << c;
    // Box sides carry material numbers 0 to 5; four sub-materials: 0 1 2 3 0 1.
    TR_Table* faces = TR_FindTable(entities[2], "faces");
    struct Expect {
        int row;
        const char* texture;
        const char* ambientR;
        const char* emissive;
    };
    // Takes the first of the two faces of every side, so row / 2 is the side's material number.
    // Row 8 is side 4, and 4 % 4 = 0 leads back to stone; row 10 is side 5 and leads to slot 1,
    // ".hidden".
    const Expect expects[] = {
        {0, "stone", "0.5", "0.5"}, {2, ".hidden", "0", "0"},   {4, "default", "0", "0"},
        {6, "glass", "0.1", "0"},   {8, "stone", "0.5", "0.5"}, {10, ".hidden", "0", "0"},
    };
    for (const Expect& e : expects) {
        // Adds the row to the message of a failed check, as the three comparisons look alike for
        // every case.
        SCOPED_TRACE(e.row);
        EXPECT_EQ(RowToken(faces, e.row, 7), e.texture);
        EXPECT_EQ(RowToken(faces, e.row, 9), e.ambientR);
        EXPECT_EQ(RowToken(faces, e.row, 12), e.emissive);
    }
}

// Row cells are separated by blanks. Without the quotes "old" and "stone" would be two cells, and
// the smoothing group would move from column 8 to 9. The raw row is checked for the quotes, the
// tokens for reading back as one cell.
TEST_F(Tn1Export, MaterialNameWithABlankIsQuoted)
{
    scene.AddBox("A", Point3(0, 0, 0), Point3(1, 1, 1))->mtl = scene.AddStdMat("old stone.tga");
    std::vector<TR_Entity*> entities = Export();
    TR_Table* faces = TR_FindTable(entities[1], "faces");
    EXPECT_NE(std::string(faces->rowTexts[0]).find(" \"old stone\" 1 "), std::string::npos);
    EXPECT_EQ(RowToken(faces, 0, 7), "old stone");
    EXPECT_EQ(RowToken(faces, 0, 8), "1");
}

// The 32 bits of the group are printed as a signed number. 0x80000000 becomes -2147483648, and one
// more set bit at the bottom gives -2147483647.
TEST_F(Tn1Export, SmoothingGroupBit31IsNegative)
{
    Mesh mesh = BoxMesh(Point3(0, 0, 0), Point3(1, 1, 1));
    mesh.faces[0].smoothingGroup = 0x80000000u;
    mesh.faces[1].smoothingGroup = 0x80000001u;
    scene.AddMesh("A", mesh);
    std::vector<TR_Entity*> entities = Export();
    TR_Table* faces = TR_FindTable(entities[1], "faces");
    EXPECT_EQ(RowToken(faces, 0, 8), "-2147483648");
    EXPECT_EQ(RowToken(faces, 1, 8), "-2147483647");
}

// A mesh with texture vertices adds a u and v column for each of the three corners, so 13 + 6 =
// 19.
TEST_F(Tn1Export, TexturedMeshHasNineteenColumns)
{
    Mesh mesh = BoxMesh(Point3(0, 0, 0), Point3(1, 1, 1), true);
    // Three different values show that u and v are taken in this order and that the third
    // coordinate, 0.5, is left out of the row.
    mesh.tVerts[0] = Point3(0.25f, 0.75f, 0.5f);
    scene.AddMesh("A", mesh);
    std::vector<TR_Entity*> entities = Export();
    TR_Table* faces = TR_FindTable(entities[1], "faces");
    // Must be fatal: the loop below reads column names 13 to 18, which a table of 13 columns
    // doesn't have.
    ASSERT_EQ(faces->columns, 19);
    const char* uv[] = {"u0", "v0", "u1", "v1", "u2", "v2"};
    for (int c = 0; c < 6; ++c)
        EXPECT_STREQ(faces->columnNames[13 + c], uv[c]);
    // Face 0 runs over corners 0, 1, 2 of the bottom side.
    EXPECT_EQ(
        std::string(faces->rowTexts[0]), " 0 0 2 3 0 0 -1 default 1 0 0 0 0 0.25 0.75 1 0 1 1");
}

// Covers nodes that become entities without tables. Lights carry classname "thing" and a light
// block, while the camera and the dummy get only a thingtype. The free camera and the directional
// light give no entity, so seven nodes leave five entities and the header.
TEST_F(Tn1Export, LightsCamerasAndDummies)
{
    MemNode* omniNode = scene.AddLight("Omni 1", OMNI_LIGHT_CLASS);
    omniNode->nodeTM = TransMatrix(Point3(1, 2, 3));
    // The cast is unchecked and relies on the node having come from AddLight. Changing the
    // object's state here changes what the exporter will read.
    MemLight* omni = static_cast<MemLight*>(omniNode->EvalWorldState(0, TRUE).obj);
    omni->state.color = Color{1.0f, 0.5f, 0.25f};
    omni->state.intensity = 1.5f;
    omni->state.attenStart = 10.0f;
    omni->state.attenEnd = 200.0f;
    MemNode* spotNode = scene.AddLight("Spot", TARGET_SPOT_CLASS);
    MemLight* spot = static_cast<MemLight*>(spotNode->EvalWorldState(0, TRUE).obj);
    spot->state.hotspot = 30.0f;
    spot->state.falloff = 45.0f;
    spot->spotShape = SPOT_SHAPE_CIRCLE;
    MemNode* rectNode = scene.AddLight("Rect", FREE_SPOT_CLASS);
    // The scale shows that normal and direction are axes run through the node matrix without being
    // brought back to length 1: they come out as 2 0 0 and 0 0 -2.
    rectNode->nodeTM = ScaleMatrix(Point3(2, 2, 2));
    MemLight* rect = static_cast<MemLight*>(rectNode->EvalWorldState(0, TRUE).obj);
    rect->spotShape = SPOT_SHAPE_RECT;
    rect->aspect = 1.25f;
    rect->state.hotspot = 20.0f;
    rect->state.falloff = 22.0f;
    rectNode->userText = "\"style\" = \"flicker\"";
    scene.AddCamera("Cam", TARGET_CAMERA_CLASS);
    scene.AddCamera("FreeCam", FREE_CAMERA_CLASS);
    scene.AddLight("Sun", DIR_LIGHT_CLASS);
    scene.AddHelper("Dummy", DUMMY_HELPER_CLASS);
    std::vector<TR_Entity*> entities = Export();
    ASSERT_EQ(entities.size(), 6u);
    // The free camera and the directional light are not counted in numpoly, unlike the faceless
    // mesh in TwoBoxesNumberGlobally.
    EXPECT_EQ(EntityPairs(entities[0])[2].second, "5");
    EXPECT_EQ(EntityPairs(entities[1]), (Pairs{{"name", "OMNI_1"},
                                               {"classname", "thing"},
                                               {"thingtype", "OMNILIGHT"},
                                               {"color", "1 0.5 0.25"},
                                               {"intensity", "1.5"},
                                               {"attenuation", "10 200"},
                                               {"normal", "1 0 0"},
                                               {"origin", "1 2 3"}}));
    // A round spot has no aspect pair; the rectangular one below has it right after falloff.
    // Colour, intensity and attenuation were not set here, so their values are the defaults of the
    // test light.
    EXPECT_EQ(EntityPairs(entities[2]), (Pairs{{"name", "SPOT"},
                                               {"classname", "thing"},
                                               {"thingtype", "SPOTLIGHT"},
                                               {"direction", "0 0 -1"},
                                               {"hotspot", "30"},
                                               {"falloff", "45"},
                                               {"color", "0 0 0"},
                                               {"intensity", "1"},
                                               {"attenuation", "0 0"},
                                               {"normal", "1 0 0"},
                                               {"origin", "0 0 0"}}));
    EXPECT_EQ(EntityPairs(entities[3]), (Pairs{{"name", "RECT"},
                                               {"classname", "thing"},
                                               {"thingtype", "SPOTLIGHT"},
                                               {"direction", "0 0 -2"},
                                               {"hotspot", "20"},
                                               {"falloff", "22"},
                                               {"aspect", "1.25"},
                                               {"color", "0 0 0"},
                                               {"intensity", "1"},
                                               {"attenuation", "0 0"},
                                               {"normal", "2 0 0"},
                                               {"style", "flicker"},
                                               {"origin", "0 0 0"}}));
    EXPECT_EQ(
        EntityPairs(entities[4]),
        (Pairs{
            {"name", "CAM"}, {"thingtype", "CAMERA"}, {"normal", "1 0 0"}, {"origin", "0 0 0"}}));
    EXPECT_EQ(
        EntityPairs(entities[5]),
        (Pairs{
            {"name", "DUMMY"}, {"thingtype", "DUMMY"}, {"normal", "1 0 0"}, {"origin", "0 0 0"}}));
    for (TR_Entity* e : entities)
        EXPECT_TRUE(TableNames(e).empty() || e == entities[0]);
}

// An actortype that names a camera spot turns the mesh into a description of its bounds. The match
// ignores case and accepts "cameraspot2", but needs a quoted value.
TEST_F(Tn1Export, CameraSpots)
{
    MemNode* spot = scene.AddBox("View", Point3(-1, -2, 0), Point3(3, 2, 1));
    spot->userText = "\"classname\" = \"thing\"\n\"actortype\" = \"CameraSpot\"\n";
    spot->nodeTM = RotateZMatrix(0.0f) * TransMatrix(Point3(100, 0, 0));
    // The object offset moves the mesh but not the node. The bounds therefore reach from z 5 to 6,
    // while origin stays 100 0 0.
    spot->objectOffset = TransMatrix(Point3(0, 0, 5));
    Mesh empty;
    MemNode* bare = scene.AddMesh("Bare", empty, nullptr, MeshConversion::Copy);
    bare->userText = "\"classname\" = \"thing\"\n\"actortype\" = \"cameraspot2\"";
    MemNode* noMesh = scene.AddMesh(
        "NoMesh", BoxMesh(Point3(0, 0, 0), Point3(1, 1, 1)), nullptr, MeshConversion::Fails);
    noMesh->userText = "\"actortype\" = \"cameraspot\"";
    MemNode* unquoted = scene.AddBox("Plain", Point3(0, 0, 0), Point3(1, 1, 1));
    unquoted->userText = "\"classname\" = \"thing\"\n\"actortype\" = cameraspot\n";
    std::vector<TR_Entity*> entities = Export();
    ASSERT_EQ(entities.size(), 5u);
    // The x range is 100 - 1 to 100 + 3, so the centre is 101. The radius uses only the half sizes
    // in x and y: sqrt(2*2 + 2*2) = 2.82843. With the half height 0.5 it would be about 2.87.
    EXPECT_EQ(EntityPairs(entities[1]), (Pairs{{"name", "VIEW"},
                                               {"centroid", "101 0 5.5"},
                                               {"direction", "0 0 -1"},
                                               {"radius", "2.82843"},
                                               {"minX", "99"},
                                               {"minY", "-2"},
                                               {"minZ", "5"},
                                               {"maxX", "103"},
                                               {"maxY", "2"},
                                               {"maxZ", "6"},
                                               {"normal", "1 0 0"},
                                               {"classname", "thing"},
                                               {"actortype", "CameraSpot"},
                                               {"origin", "100 0 0"}}));
    // Without faces a camera spot keeps only its name, and takes no step.
    EXPECT_EQ(EntityPairs(entities[2]), (Pairs{{"name", "BARE"}}));
    EXPECT_EQ(EntityPairs(entities[3]), (Pairs{{"name", "NOMESH"}}));
    EXPECT_EQ(
        EntityPairs(entities[4])[1], (std::pair<std::string, std::string>("normal", "1 0 0")));
    // Four nodes make steps of 25, and the values 25 and 50 are absent because the second and
    // third node leave early.
    EXPECT_EQ(host.ProgressUpdates(), (std::vector<int>{0, 75}));
    // Leaving early must still release the converted copy of the node "Bare".
    EXPECT_EQ(scene.LiveCopies(), 0);
}

// A free camera is not collected, so the list of nodes is empty. That counts as success, with a
// message and no file.
TEST_F(Tn1Export, NothingToExportWritesNoFile)
{
    scene.AddCamera("FreeCam", FREE_CAMERA_CLASS);
    EXPECT_EQ(RunExporter(WORLD_TABLE_EXPORTER, path, host), HOST_EXPORT_SUCCEEDED);
    EXPECT_FALSE(FileExists(path));
    ASSERT_EQ(host.Messages().size(), 1u);
    EXPECT_EQ(host.Messages()[0].text, "No data to export");
    EXPECT_EQ(host.Messages()[0].caption, "TRI EXPORT");
}

// The exporter doesn't create missing folders. It shows one message and reports failure to the
// host.
TEST_F(Tn1Export, FileThatCannotBeCreatedFails)
{
    scene.AddBox("A", Point3(0, 0, 0), Point3(1, 1, 1));
    std::string missing = dir.Path("missing/level.tn1");
    EXPECT_EQ(RunExporter(WORLD_TABLE_EXPORTER, missing, host), HOST_EXPORT_FAILED);
    EXPECT_FALSE(FileExists(missing));
    ASSERT_EQ(host.Messages().size(), 1u);
    EXPECT_EQ(host.Messages()[0].text, "Can't create output file");
    EXPECT_EQ(host.Messages()[0].caption, "TRI EXPORT");
}

// A write that fails after the file was created makes the export fail and
// returns to the host: nothing is left of a new file, and an older one
// keeps what it held.
TEST_F(Tn1Export, WriteFailureReturnsToTheHost)
{
    // Three boxes give far more text than the 64 bytes allowed below, so the write is sure to
    // fail.
    for (const char* name : {"A", "B", "C"})
        scene.AddBox(name, Point3(0, 0, 0), Point3(1, 1, 1));
    struct Case {
        const char* what;
        std::string path;
        const char* before; // the file's text before, or null for none
    } cases[] = {{"a device that takes nothing", "/dev/full", nullptr},
                 {"a new file on a full disk", dir.Path("new.tn1"), nullptr},
                 {"an older file on a full disk", dir.Path("old.tn1"), "older level\r\n"}};
    for (const Case& c : cases) {
        // A new host per case, so that the count of exactly one message doesn't include those of
        // earlier cases.
        MemHost run(scene);
        if (c.before)
            WriteFile(c.path, std::string(c.before));
        {
            // The inner block ends the limit before the checks, so it applies to the export alone.
            FileSizeLimit full(64);
            EXPECT_EQ(RunExporter(WORLD_TABLE_EXPORTER, c.path, run), HOST_EXPORT_FAILED) << c.what;
        }
        ASSERT_EQ(run.Messages().size(), 1u) << c.what;
        EXPECT_EQ(run.Messages()[0].text, "Write error on file") << c.what;
        // /dev/full is a Linux device that refuses writes and is there before and after the test.
        // Reading it gives zero bytes without end, so the file checks below can't be applied to
        // it.
        if (c.path == "/dev/full")
            continue;
        if (c.before)
            EXPECT_EQ(ReadFile(c.path), c.before) << c.what;
        else
            EXPECT_FALSE(FileExists(c.path)) << c.what;
        // The name with ".part" must be free again after a failure, whether or not an older file
        // stood at the target.
        EXPECT_FALSE(FileExists(c.path + ".part")) << c.what;
    }
}

// Cancelling is reported as success, not as failure. The second of three nodes raises it, at 33
// percent, so the third is not reached and no file appears, not even one with the first box.
TEST_F(Tn1Export, CancelWritesNothing)
{
    for (const char* name : {"A", "B", "C"})
        scene.AddBox(name, Point3(0, 0, 0), Point3(1, 1, 1));
    host.CancelAtUpdate(2, IDYES);
    EXPECT_EQ(RunExporter(WORLD_TABLE_EXPORTER, path, host), HOST_EXPORT_SUCCEEDED);
    EXPECT_FALSE(FileExists(path));
    EXPECT_EQ(host.ProgressUpdates(), (std::vector<int>{0, 33}));
    EXPECT_EQ(host.ProgressEnds(), 1);
}

TEST_F(Tn1Export, DecliningTheCancelWritesAll)
{
    for (const char* name : {"A", "B", "C"})
        scene.AddBox(name, Point3(0, 0, 0), Point3(1, 1, 1));
    host.CancelAtUpdate(1, IDNO);
    std::vector<TR_Entity*> entities = Export();
    EXPECT_EQ(entities.size(), 4u);
    // Answering no must also clear the host's cancel flag; left set, it would still read as a
    // cancel at a later look.
    EXPECT_EQ(host.GetCancel(), FALSE);
    EXPECT_EQ(host.ProgressUpdates(), (std::vector<int>{0, 33, 66}));
}

// The two shadow flags are independent: switching off casting leaves receiving at 1. The three
// copied meshes take different ways through the exporter, as world, thing and faceless mesh, and
// each way must release its copy.
TEST_F(Tn1Export, ShadowFlagsAndConvertedCopies)
{
    MemNode* node = scene.AddMesh(
        "Prim", BoxMesh(Point3(0, 0, 0), Point3(1, 1, 1)), nullptr, MeshConversion::Copy);
    node->castShadows = false;
    MemNode* door = scene.AddMesh(
        "Door", BoxMesh(Point3(0, 0, 0), Point3(1, 1, 1)), nullptr, MeshConversion::Copy);
    door->userText = "\"classname\" = \"door\"";
    scene.AddMesh("Empty", Mesh(), nullptr, MeshConversion::Copy);
    std::vector<TR_Entity*> entities = Export();
    EXPECT_EQ(
        EntityPairs(entities[1])[2], (std::pair<std::string, std::string>("cast_shadows", "0")));
    EXPECT_EQ(
        EntityPairs(entities[1])[3], (std::pair<std::string, std::string>("rcv_shadows", "1")));
    EXPECT_EQ(scene.LiveCopies(), 0);
}

struct PropertyCase {
    const char* text;
    Pairs expected;
};

// Quoted texts are taken two by two as key and value, and whatever stands between them is skipped.
// A third text without a partner or without a closing quote is dropped, and the pairs before it
// stay. Two empty quotes are a valid text, so "" = "" gives a pair.
TEST(Tn1UserProperties, AddUserPropertyPairs)
{
    const PropertyCase cases[] = {
        {"\"key\" = \"value\"", {{"key", "value"}}},
        {"\"a\" = \"1\"\r\n\"b\"=\"two words\"\n", {{"a", "1"}, {"b", "two words"}}},
        {"\"a\" \"b\" \"c\"", {{"a", "b"}}},
        {"\"a\" \"b\" \"c", {{"a", "b"}}},
        {"no quotes at all", {}},
        {"\"open", {}},
        {"\"\" = \"\"", {{"", ""}}},
        {"x \"k\" junk = \"v\" tail", {{"k", "v"}}},
    };
    for (const PropertyCase& c : cases) {
        TR_Entity* entity = nullptr;
        TR_CreateEntity(&entity);
        AddUserPropertyPairs(entity, c.text);
        EXPECT_EQ(EntityPairs(entity), c.expected) << c.text;
        ReleaseTableModel(entity);
    }
}

// Keys and values are each cut to 999 characters. The rest up to the closing quote must be skipped
// as well; otherwise the tail of the key would be taken for other text and the single pair would
// not come out.
TEST(Tn1UserProperties, LongTextsAreCut)
{
    std::string key(1500, 'k'), value(1200, 'v');
    std::string text = "\"" + key + "\" = \"" + value + "\"";
    TR_Entity* entity = nullptr;
    TR_CreateEntity(&entity);
    AddUserPropertyPairs(entity, text.c_str());
    Pairs pairs = EntityPairs(entity);
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_EQ(pairs[0].first, std::string(999, 'k'));
    EXPECT_EQ(pairs[0].second, std::string(999, 'v'));
    ReleaseTableModel(entity);
}

} // namespace
