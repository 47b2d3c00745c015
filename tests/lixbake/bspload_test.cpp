// Loading BSP table files built by the fixture, in process.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "bspfixture.h"
#include "bspload.h"
#include "lixrun.h"
#include "tempdir.h"
#include "testcommon.h"

namespace {

// Builds small levels with a BspFixture, writes each to a file, reads it back with LoadBspEntities
// and compares the resulting World with the values put in. In the tests of this class, Load fills
// the world member and returns the kept entities, so fixture and thread settings have to be
// complete before Load, and world is checked after it. GoogleTest makes a new object for each
// test, so no world carries over. The last test stands outside the class: it starts the lixbake
// program itself, because a failed check ends the run and its two output streams are examined
// separately.
class BspLoad : public testing::Test {
protected:
    // Writes the fixture and loads it into world; returns the kept entities.
    TR_Entity* Load(const BspFixture& fixture)
    {
        std::string path = dir_ + "/level.tn2";
        fixture.Write(path);
        return LoadBspEntities(world, path.c_str());
    }

    World world;
    testcommon::TempDir temp_;
    // Initialised from temp_, and members are initialised in the order of their declaration, so
    // temp_ has to stay above this one.
    const std::string dir_ = temp_.Root();
};

// The floor square with attributes set away from their defaults.
void AddSquare(BspFixture& fixture)
{
    // Has to come first: the lines below change triangles[1] and nodes[0], which exist only once
    // the square has been added.
    AddFloorSquare(fixture);
    // Half of the 64 by 64 square: 64 * 64 / 2 = 2048.
    fixture.triangles[0].area = 2048;
    FixtureTriangle& t = fixture.triangles[1];
    t.area = 2048;
    // From here to the ambient colour, each value differs from what the loader gives when the
    // column is absent (smoothing_group aside, which has no default test), so a column that is
    // skipped by mistake shows up as a wrong value.
    t.smoothing_group = 4;
    t.cast_shadows = 0;
    t.rcv_shadows = 0;
    t.transparency = 2;
    t.lightmapvalue = 3;
    t.ambient[0] = 0.25f, t.ambient[1] = 0.5f, t.ambient[2] = 0.75f;
    FixtureNode& node = fixture.nodes[0];
    node.bb_max[0] = 64;
    // Just above half the diagonal of the square, 64 * sqrt(2) / 2 = 45.25.
    node.bs_radius = 46;
    node.solid = 1;
}

TEST_F(BspLoad, ReadsEveryTableIntoTheWorld)
{
    BspFixture fixture;
    AddSquare(fixture);
    // This count comes from a key of the bsp entity, not from the rows of a table, so it is set
    // separately.
    fixture.SetBspKey("NumPolyEntities", "2");
    Load(fixture);
    EXPECT_EQ(world.NumTextures, 1);
    EXPECT_STREQ(world.Textures[0].name, "floor");
    EXPECT_EQ(world.NumVerts, 4);
    EXPECT_EQ(world.VertCapacity, 4);
    EXPECT_FLOAT_EQ(world.Verts[2].x, 64);
    EXPECT_FLOAT_EQ(world.Verts[2].tv, 1);
    EXPECT_FLOAT_EQ(world.Verts[2].nz, 1);
    EXPECT_EQ(world.NumPlanes, 1);
    EXPECT_FLOAT_EQ(world.Planes[0].nz, 1);
    ASSERT_EQ(world.NumTriangles, 2);
    // Row 1 is the triangle whose attributes AddSquare changed; row 0 would pass several of these
    // checks on defaults alone.
    const Triangle& t = world.Triangles[1];
    EXPECT_EQ(t.v3, 3);
    EXPECT_EQ(t.normal_agree, 1);
    EXPECT_EQ(t.smoothing_group, 4);
    EXPECT_FLOAT_EQ(t.area, 2048);
    EXPECT_EQ(t.entity_index, -1);
    EXPECT_EQ(t.cast_shadows, 0);
    EXPECT_EQ(t.rcv_shadows, 0);
    EXPECT_EQ(t.transparency, 2);
    EXPECT_EQ(t.lightmapvalue, 3);
    EXPECT_FLOAT_EQ(t.ambient.y(), 0.5f);
    EXPECT_FLOAT_EQ(t.ambient.z(), 0.75f);
    ASSERT_EQ(world.NumBspNodes, 1);
    EXPECT_EQ(world.BspNodes[0].num_agree, 2);
    EXPECT_EQ(world.BspNodes[0].solid, 1);
    EXPECT_FLOAT_EQ(world.BspNodes[0].bb_max_x, 64);
    EXPECT_FLOAT_EQ(world.BspNodes[0].bs_radius, 46);
    EXPECT_EQ(world.BspNodes[0].pos_child, -1);
    EXPECT_EQ(world.NumPolyEntities, 2);
}

// The columns are dropped after AddSquare has set other values in them, so the expected numbers
// can only come from the loader. The three ambient columns go together, since leaving out only
// some of them is a fault of its own.
TEST_F(BspLoad, OptionalTriangleColumnsTakeTheirDefaults)
{
    BspFixture fixture;
    AddSquare(fixture);
    for (const char* column : {"cast_shadows", "rcv_shadows", "transparency", "lightmapvalue",
                               "ambient_r", "ambient_g", "ambient_b"})
        fixture.OmitColumn("triangles", column);
    Load(fixture);
    const Triangle& t = world.Triangles[1];
    EXPECT_EQ(t.cast_shadows, 1);
    EXPECT_EQ(t.rcv_shadows, 1);
    EXPECT_EQ(t.transparency, 0);
    EXPECT_EQ(t.lightmapvalue, 1);
    EXPECT_FLOAT_EQ(t.ambient.x(), 0);
    EXPECT_FLOAT_EQ(t.ambient.z(), 0);
    // No NumPolyEntities key was set here, and the count is then 0.
    EXPECT_EQ(world.NumPolyEntities, 0);
}

// Of the 40 characters, the first 31 stay and the rest are dropped without a fault; the result is
// still a terminated string.
TEST_F(BspLoad, LongTextureNamesAreCut)
{
    BspFixture fixture;
    fixture.AddTexture(std::string(40, 'w'));
    Load(fixture);
    EXPECT_EQ(std::string(world.Textures[0].name), std::string(31, 'w'));
}

// If the blank ended the name, "wall" would be taken for the next cell and the transparent value
// would be wrong. The row after it shows that reading also picks up again at the right place.
TEST_F(BspLoad, CellsAfterANameWithABlankAreRead)
{
    BspFixture fixture;
    AddFloorSquare(fixture);
    fixture.AddTexture("stone wall", 1);
    fixture.AddTexture("glass", 2);
    Load(fixture);
    ASSERT_EQ(world.NumTextures, 3);
    EXPECT_STREQ(world.Textures[1].name, "stone wall");
    EXPECT_EQ(world.Textures[1].transparent, 1);
    EXPECT_EQ(world.Textures[2].transparent, 2);
}

// Turns the kept list into "classname/thingtype" strings, with "-" for a missing key, as in
// "thing/-". The walk starts at the entity after kept, so kept serves as the head of the list and
// is not reported itself. The key values belong to the caller and are freed here; both pointers
// start as null, which free accepts.
std::vector<std::string> KeptClassnames(TR_Entity* kept)
{
    std::vector<std::string> names;
    for (TR_Entity* e = TR_NextEntity(kept); e; e = TR_NextEntity(e)) {
        char* value = nullptr;
        TR_GetEntityKeyValue(e, "classname", &value);
        char* type = nullptr;
        TR_GetEntityKeyValue(e, "thingtype", &type);
        names.push_back(std::string(value ? value : "-") + "/" + (type ? type : "-"));
        free(value);
        free(type);
    }
    return names;
}

TEST_F(BspLoad, OtherEntitiesAreKeptInFileOrder)
{
    BspFixture fixture;
    const float o[3] = {1, 2, 3}, white[3] = {1, 1, 1};
    fixture.AddEntity({{"classname", "worldspawn"}});
    fixture.AddEntity(OmniLightKeys(o, white, 10));
    fixture.AddEntity({{"classname", "thing"}, {"thingtype", "PLAYERSTART"}});
    fixture.AddEntity({{"classname", "thing"}});
    fixture.AddEntity({{"message", "no classname"}});
    // The type is in small letters, so this is not taken for a light: it stays among the kept
    // entities and the light count remains 1.
    fixture.AddEntity({{"classname", "thing"}, {"thingtype", "spotlight"}});
    fixture.SetBspPosition(2);
    TR_Entity* kept = Load(fixture);
    // Six entities were added and five come back: the omni light went into world.Lights. The bsp
    // entity is not in the list either.
    EXPECT_EQ(
        KeptClassnames(kept), (std::vector<std::string>{"worldspawn/-", "thing/PLAYERSTART",
                                                        "thing/-", "-/-", "thing/spotlight"}));
    EXPECT_EQ(world.NumLights, 1);
}

TEST_F(BspLoad, FileWithoutBspEntityLeavesTheWorldEmpty)
{
    BspFixture fixture;
    // The tables are filled on purpose: the zero counts below then show that rows are not loaded
    // without a bsp entity, rather than that there were none.
    AddSquare(fixture);
    fixture.SetBspPosition(-1);
    fixture.AddEntity({{"classname", "worldspawn"}});
    TR_Entity* kept = Load(fixture);
    EXPECT_EQ(world.NumTriangles, 0);
    EXPECT_EQ(world.NumBspNodes, 0);
    EXPECT_EQ(KeptClassnames(kept).size(), 1u);
}

// Seven lights, looked up by their place in the file. Between them they cover a point light, a
// spot light, a spot light with aspect and normal, three spot lights that fall back to point
// lights because one key is missing, and an overlong name.
TEST_F(BspLoad, LightsOfEachKind)
{
    BspFixture fixture;
    const float o[3] = {10, 20, 30}, color[3] = {1, 0.5f, 0.25f};
    const float down[3] = {0, 0, -2};
    FixtureKeys omni = OmniLightKeys(o, color, 300, "Dim_1");
    omni.push_back({"attenuation", "0.5 200"});
    fixture.AddEntity(omni);
    fixture.AddEntity(SpotLightKeys(o, color, 100, down, 40, 60, "lamp_1"));
    FixtureKeys aspect = SpotLightKeys(o, color, 100, down, 90, 120, "dim1");
    aspect.push_back({"aspect", "0"});
    aspect.push_back({"normal", "0 3 0"});
    fixture.AddEntity(aspect);
    FixtureKeys noHotspot = SpotLightKeys(o, color, 100, down, 40, 60);
    // The erase calls rely on SpotLightKeys ending with direction, hotspot and falloff in that
    // order: end - 3, end - 2 and the last entry.
    noHotspot.erase(noHotspot.end() - 2);
    fixture.AddEntity(noHotspot);
    FixtureKeys noFalloff = SpotLightKeys(o, color, 100, down, 40, 60);
    noFalloff.pop_back();
    fixture.AddEntity(noFalloff);
    FixtureKeys noDirection = SpotLightKeys(o, color, 100, down, 40, 60);
    noDirection.erase(noDirection.end() - 3);
    noDirection.push_back({"aspect", "2"});
    fixture.AddEntity(noDirection);
    fixture.AddEntity(OmniLightKeys(o, color, 1, "dIm_" + std::string(40, 'n')));
    Load(fixture);
    ASSERT_EQ(world.NumLights, 7);

    const Light& point = world.Lights[0];
    EXPECT_EQ(point.IsOmni, 1);
    EXPECT_FLOAT_EQ(point.origin.z(), 30);
    EXPECT_FLOAT_EQ(point.color.y(), 0.5f);
    EXPECT_FLOAT_EQ(point.intensity, 300);
    // Names are kept when they start with "dim_" in either case. "lamp_1" and "dim1", which lacks
    // the underscore, both load as empty names.
    EXPECT_STREQ(point.name, "Dim_1");
    EXPECT_FLOAT_EQ(point.attenuation[0], 0.5f);
    EXPECT_FLOAT_EQ(point.attenuation[1], 200);
    // Loading only stores the name; no dimmer number has been given out yet.
    EXPECT_EQ(point.Dimmer, -1);

    const Light& spot = world.Lights[1];
    EXPECT_EQ(spot.IsOmni, 0);
    EXPECT_EQ(spot.HasAspect, 0);
    EXPECT_STREQ(spot.name, "");
    // The direction given was (0, 0, -2), so the loader has scaled it to unit length.
    EXPECT_FLOAT_EQ(spot.direction.z(), -1);
    // The file holds the full cone angle in degrees and the light holds the cosine of half of it:
    // 40 gives cos(20 degrees), about 0.94, and 60 gives cos(30 degrees), about 0.87.
    EXPECT_FLOAT_EQ(spot.hotspot, float(std::cos(40 * 0.008726646)));
    EXPECT_FLOAT_EQ(spot.falloff, float(std::cos(60 * 0.008726646)));

    const Light& framed = world.Lights[2];
    EXPECT_EQ(framed.IsOmni, 0);
    EXPECT_EQ(framed.HasAspect, 1);
    // An aspect of 0 in the file is loaded as 1.
    EXPECT_FLOAT_EQ(framed.aspect, 1.0f);
    EXPECT_FLOAT_EQ(framed.normal.y(), 1);
    // normal x direction = (0, 1, 0) x (0, 0, -1) = (-1, 0, 0)
    EXPECT_FLOAT_EQ(framed.Side.x(), -1);
    EXPECT_STREQ(framed.name, "");

    EXPECT_EQ(world.Lights[3].IsOmni, 1); // no hotspot
    EXPECT_EQ(world.Lights[4].IsOmni, 1); // no falloff
    // Without a direction the aspect and hotspot in the file are dropped too, and the fields stay
    // 0.
    const Light& undirected = world.Lights[5];
    EXPECT_EQ(undirected.IsOmni, 1);
    EXPECT_EQ(undirected.HasAspect, 0);
    EXPECT_FLOAT_EQ(undirected.aspect, 0);
    EXPECT_FLOAT_EQ(undirected.hotspot, 0);
    // "dIm_" and 40 letters make 44 characters, cut to 31.
    EXPECT_EQ(std::strlen(world.Lights[6].name), 31u);
}

// The half-angle factor is pi / 360 held as a float; at 42 and 45 degrees
// its cosines differ from those of the double 0.008726646 in the last bit.
TEST_F(BspLoad, ConeCosinesUseTheSinglePrecisionFactor)
{
    BspFixture fixture;
    const float o[3] = {0, 0, 0}, white[3] = {1, 1, 1}, down[3] = {0, 0, -1};
    fixture.AddEntity(SpotLightKeys(o, white, 100, down, 42, 45));
    Load(fixture);
    ASSERT_EQ(world.NumLights, 1);
    const float factor = 0.008726646f;
    // Compared exactly: EXPECT_FLOAT_EQ allows a few units in the last place and would accept
    // either factor.
    EXPECT_EQ(world.Lights[0].hotspot, float(std::cos(42.0 * double(factor))));
    EXPECT_EQ(world.Lights[0].falloff, float(std::cos(45.0 * double(factor))));
    // Guards the test itself: were both factors to give the same cosine at these angles, the two
    // checks above would prove nothing.
    EXPECT_NE(world.Lights[0].hotspot, float(std::cos(42.0 * 0.008726646)));
    EXPECT_NE(world.Lights[0].falloff, float(std::cos(45.0 * 0.008726646)));
}

// Zero vectors that no spot cone uses are no fault: the light keeps them
// as zeros (never as undefined values).
TEST_F(BspLoad, UnusedZeroVectorsStayZero)
{
    BspFixture fixture;
    const float o[3] = {0, 0, 0}, white[3] = {1, 1, 1}, zero[3] = {0, 0, 0};
    FixtureKeys noCone = SpotLightKeys(o, white, 100, zero, 40, 60);
    noCone.pop_back(); // no falloff: a point light
    noCone.push_back({"aspect", "2"});
    fixture.AddEntity(noCone);
    // Very short but not zero, so it still counts as a direction and is scaled to length 1, as the
    // last check shows.
    const float down[3] = {0, 0, -1e-6f};
    FixtureKeys tiny = SpotLightKeys(o, white, 100, down, 40, 60);
    tiny.push_back({"normal", "0 0 0"}); // without "aspect" it is not read
    fixture.AddEntity(tiny);
    Load(fixture);
    ASSERT_EQ(world.NumLights, 2);
    const Light& point = world.Lights[0];
    EXPECT_EQ(point.IsOmni, 1);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(point.direction[i], 0.0f) << i;
        EXPECT_EQ(point.normal[i], 0.0f) << i;
        EXPECT_EQ(point.Side[i], 0.0f) << i;
    }
    const Light& spot = world.Lights[1];
    EXPECT_EQ(spot.IsOmni, 0);
    EXPECT_EQ(spot.HasAspect, 0);
    EXPECT_FLOAT_EQ(spot.direction.z(), -1);
}


// Rows are read on several threads; each record must still come from its
// own row.
TEST_F(BspLoad, RowsReadOnSeveralThreadsLandInTheirRecords)
{
    BspFixture fixture;
    AddSquare(fixture);
    constexpr int kExtra = 700;
    for (int i = 0; i < kExtra; i++) {
        FixtureVertex v;
        // Every field is a function of the row number, so a record filled from another row cannot
        // match. The halves and whole numbers used are exact in a float, which allows EXPECT_EQ
        // below.
        v.x = float(i), v.y = float(2 * i), v.z = -float(i), v.tv = 0.5f * float(i);
        fixture.AddVertex(v);
        FixtureTriangle t;
        t.v1 = i, t.v2 = i + 1, t.v3 = i + 2;
        t.smoothing_group = i;
        t.area = float(3 * i);
        fixture.AddTriangle(t);
        fixture.AddPlane(0, 0, 1, float(i));
    }
    // Has to be set before Load, which reads the rows with the threads of this world.
    world.Threads = WorkerContext(4);
    Load(fixture);
    ASSERT_EQ(world.NumVerts, 4 + kExtra);
    ASSERT_EQ(world.NumTriangles, 2 + kExtra);
    ASSERT_EQ(world.NumPlanes, 1 + kExtra);
    for (int i = 0; i < kExtra; i++) {
        // The square's own rows come first: 4 vertices, 2 triangles and 1 plane, hence the
        // different offsets.
        const Vertex& v = world.Verts[4 + i];
        EXPECT_EQ(v.x, float(i));
        EXPECT_EQ(v.y, float(2 * i));
        EXPECT_EQ(v.tv, 0.5f * float(i));
        const Triangle& t = world.Triangles[2 + i];
        EXPECT_EQ(t.v1, i);
        EXPECT_EQ(t.v3, i + 2);
        EXPECT_EQ(t.smoothing_group, i);
        EXPECT_EQ(t.area, float(3 * i));
        EXPECT_EQ(world.Planes[1 + i].nDotp, float(i));
    }
    EXPECT_EQ(world.BspNodes[0].num_agree, 2);
    EXPECT_EQ(world.Triangles[1].smoothing_group, 4);
}

// A missing required column still fails the check, whose line on standard
// output tells nothing of the input: one line on standard error names the
// table and the column (ambient_g and ambient_b
// are required once ambient_r is given).
TEST(BspLoadRun, AMissingColumnIsNamedBeforeTheCheck)
{
    const std::pair<const char*, const char*> cases[] = {
        {"vertices", "tv"},
        {"textures", "name"},
        // "ambient_r" without its partners has a line of its own
        // (notices_test).
        {"triangles", "entity_index"},
        {"BspNodes", "bs_radius"},
    };
    testcommon::TempDir dir;
    for (const auto& [table, column] : cases) {
        BspFixture fixture;
        AddSquare(fixture);
        fixture.OmitColumn(table, column);
        fixture.Write(dir.Path("cut.tn2"));
        testcommon::RunSetup setup;
        // The tool is given the bare name "cut", so it has to run in the directory of the file;
        // err.txt lands there as well.
        setup.cwd = dir.Path("");
        // Sends standard error to a file, so run.output holds standard output alone and the two
        // can be checked apart.
        setup.shell = "exec 2>err.txt";
        testcommon::ToolRun run = testcommon::RunTool("lixbake", {"cut"}, setup);
        EXPECT_EQ(testcommon::ReadFile(dir.Path("err.txt")),
                  std::string("lixbake: table ") + table + " has no column \"" + column + "\".\n");
        EXPECT_EQ(run.output.find("has no column"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("Assertion failed: 0, file lixbake, line "), std::string::npos)
            << run.output;
    }
}

} // namespace
