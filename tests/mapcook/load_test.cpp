// OR_Load on hand-made TN3 files: what lands in the MapWorld.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "litroom.h"
#include "mapworld.h"
#include "runtool.h"

namespace {

// Each test gets a new fixture object, so it starts with an empty world and a directory of its
// own.
class LoadTest : public ::testing::Test {
protected:
    TempDir dir;
    MapWorld world;
    std::string output; // what the load printed

    // Stdout is captured around OR_Load alone, so output holds nothing from writing the fixture.
    // The world is not cleared here: a test that loads more than once has to reset it first.
    void Load(const Tn3Fixture& fixture)
    {
        std::string path = dir.Path("room.tn3");
        WriteTn3(fixture, path);
        ::testing::internal::CaptureStdout();
        OR_Load(world, path.c_str());
        output = ::testing::internal::GetCapturedStdout();
    }
};

// Reads up to the first zero byte or the end of the array, so a name that fills the whole field is
// still read within bounds.
std::string Field(const char (&field)[MAP_NAME_SIZE])
{
    return std::string(field, strnlen(field, MAP_NAME_SIZE));
}

TEST_F(LoadTest, LitRoomArraysAndCounts)
{
    Load(LitRoomFixture());
    EXPECT_EQ(output, "");
    EXPECT_EQ(world.textures.size(), 2u);
    EXPECT_EQ(world.textureSystems.size(), 2u);
    EXPECT_EQ(world.vertices.size(), 8u);
    EXPECT_EQ(world.planes.size(), 4u);
    EXPECT_EQ(world.faces.size(), 5u);
    EXPECT_EQ(world.lightMaps.size(), 5u);
    EXPECT_EQ(world.bspNodes.size(), 3u);
    EXPECT_EQ(world.polyEntities.size(), 1u);
    EXPECT_EQ(world.actors.size(), 3u);
    EXPECT_EQ(world.dimmers.size(), 2u);
    EXPECT_EQ(world.dimmerMaps.size(), 3u);

    EXPECT_EQ(world.vertices[6].x, 64);
    EXPECT_EQ(world.vertices[6].z, 64);
    EXPECT_EQ(world.planes[1].nDotp, 64);
    // The loaded node keeps the full 40000; the clamp to the short range shows up only in the
    // written map.
    EXPECT_EQ(world.bspNodes[0].bbMax[0], 40000);
    EXPECT_EQ(world.bspNodes[0].faceNumChildren, 4);
    EXPECT_EQ(world.bspNodes[0].faceStartBack, 3);
    EXPECT_EQ(world.polyEntities[0].startFace, 4);
    EXPECT_EQ(Field(world.dimmers[1].name), "flicker torch");
    EXPECT_EQ(world.dimmers[1].startDimmerMap, 2);
}

// The columns after the name are checked too, because a name split at its space would push
// transparent, bin and loaded one cell to the right.
TEST_F(LoadTest, TextureNameWithASpaceDoesNotShiftItsRow)
{
    Load(LitRoomFixture());
    EXPECT_EQ(Field(world.textures[0].name), "stone");
    EXPECT_EQ(Field(world.textures[1].name), "dark wood");
    EXPECT_EQ(world.textures[1].transparent, 1);
    EXPECT_EQ(world.textures[1].bin, -1);
    EXPECT_EQ(world.textures[1].loaded, 1);
}

TEST_F(LoadTest, TextureNameIsCutTo31Characters)
{
    Tn3Fixture fixture = LitRoomFixture();
    // Of the 40 characters 31 are kept, so byte 31 is left for the terminating zero. Keys and
    // values differ: they may use all 32 bytes.
    SetCell(fixture, "textures", 0, "name", TextCell(std::string(40, 'n')));
    Load(fixture);
    EXPECT_EQ(Field(world.textures[0].name), std::string(31, 'n'));
    EXPECT_EQ(world.textures[0].name[31], 0);
}

// Normalising divides each vector by its length and keeps that length beside it: (0.6, 0, 0.8)
// with lengthM 5 stands for (3, 0, 4). The second system keeps its vectors at their loaded size.
TEST_F(LoadTest, GoodTextureSystemIsNormalisedBadOneKept)
{
    Load(LitRoomFixture());
    const MapTextureSystem& good = world.textureSystems[0];
    EXPECT_FLOAT_EQ(good.M[0], 0.6f);
    EXPECT_FLOAT_EQ(good.M[1], 0);
    EXPECT_FLOAT_EQ(good.M[2], 0.8f);
    EXPECT_FLOAT_EQ(good.lengthM, 5);
    EXPECT_FLOAT_EQ(good.N[1], 1);
    EXPECT_FLOAT_EQ(good.lengthN, 2);
    EXPECT_EQ(good.P[2], 3);
    const MapTextureSystem& bad = world.textureSystems[1];
    EXPECT_EQ(bad.M[0], 2);
    EXPECT_EQ(bad.N[2], 3);
}

TEST_F(LoadTest, LightMapsTakeTextureAndSystemFromTheirFace)
{
    Load(LitRoomFixture());
    EXPECT_EQ(world.lightMaps[1].texture, 1);
    EXPECT_EQ(world.lightMaps[1].textureSystem, 1);
    EXPECT_EQ(world.lightMaps[2].texture, 0);
    EXPECT_EQ(world.lightMaps[0].samplesU, 2);
    EXPECT_EQ(world.lightMaps[0].samplesV, 3);
    EXPECT_FLOAT_EQ(world.lightMaps[0].originV, -1.5f);
    // The data length is samplesU * samplesV: 2 * 3 gives 6 bytes here, and the next map has 16.
    EXPECT_EQ(world.lightMaps[0].data, BytePattern(6, 10, 7));
    EXPECT_EQ(world.lightMaps[1].data, BytePattern(16, 40, 7));
}

TEST_F(LoadTest, FaceVerticesAndColoursKeepTheirLow8Bits)
{
    Tn3Fixture fixture = LitRoomFixture();
    FixtureTable& faces = LitTable(fixture, "faces");
    // Row 3 is a triangle: its colours start at cell 11 + 3.
    faces.rows[3][14] = IntCell(300);
    faces.rows[3][15] = IntCell(-1);
    Load(fixture);
    const MapFace& face = world.faces[3];
    EXPECT_EQ(face.vertexCount, 3);
    EXPECT_EQ(face.vertices, (std::vector<int>{0, 1, 5}));
    // 300 is 0x12C, so its low byte is 0x2C, or 44; -1 has all its low bits set and gives 255. The
    // blue values of vertices 0 and 2 show that the cells around the changed ones still land in
    // place.
    EXPECT_EQ(face.colors[0].r, 300 & 0xff);
    EXPECT_EQ(face.colors[0].g, 255);
    EXPECT_EQ(face.colors[0].b, 92);
    EXPECT_EQ(face.colors[2].b, 98);
}

TEST_F(LoadTest, TransparencyBitsBecomeFaceFlags)
{
    // The bits are translated one by one and then combined: 5 is 1 | 4 and gives 0x2 | 0x80000.
    // 2048 and 4096 have no face flag, so the last row yields just the flags of the eleven lower
    // bits.
    struct {
        int transparency;
        int flags;
    } const cases[] = {
        {0, 0},           {1, 0x2},       {2, 0x4},     {4, 0x80000},     {8, 0x800},
        {16, 0x100000},   {32, 0x10000},  {64, 0x80},   {128, 0x2000000}, {256, 0x4000000},
        {512, 0x8000000}, {1024, 0x1000}, {5, 0x80002}, {2048, 0},        {2047 | 4096, 0xE191886},
    };
    LitLevel level = MakeLitRoom();
    LitFace face = level.faces[2];
    level.faces.clear();
    for (const auto& c : cases) {
        face.transparency = c.transparency;
        level.faces.push_back(face);
    }
    // Dimmer maps and poly entities refer to faces by index, and a kept entity refers to a poly
    // entity. They go too, since the face list now holds only copies of face 2.
    level.dimmerMaps.clear();
    level.polyEntities.clear();
    level.keptEntities.clear();
    Load(NormalForm(level));
    for (size_t i = 0; i < std::size(cases); i++)
        EXPECT_EQ(world.faces[i].flags, cases[i].flags) << "transparency " << cases[i].transparency;
}

TEST_F(LoadTest, WithoutTransparencyColumnFlagsStartAtZero)
{
    Tn3Fixture fixture = LitRoomFixture();
    DropColumn(fixture, "faces", "transparency");
    Load(fixture);
    // With the column present this face loads as 0x80002, so the zero comes from the missing
    // column. Its vertex list shows that the cells of the shortened row are still found.
    EXPECT_EQ(world.faces[1].flags, 0);
    EXPECT_EQ(world.faces[1].vertices, (std::vector<int>{4, 7, 6, 5}));
}

// dimmerColors holds one run of vertexCount colours per dimmer map. The triangle has 2 * 3 = 6
// entries, and its second map starts at index 3.
TEST_F(LoadTest, DimmerMapsFillTheirFacesSlotsInTableOrder)
{
    Load(LitRoomFixture());
    const MapFace& triangle = world.faces[3];
    EXPECT_EQ(triangle.dimmerCount, 2);
    EXPECT_EQ(triangle.dimmersPlaced, 2);
    // The size has to be right before the entries below are indexed.
    ASSERT_EQ(triangle.dimmerColors.size(), 6u);
    EXPECT_EQ(triangle.dimmerColors[0].r, 21);
    EXPECT_EQ(triangle.dimmerColors[2].b, 29);
    EXPECT_EQ(triangle.dimmerColors[3].r, 31);
    EXPECT_EQ(triangle.dimmerColors[5].b, 39);
    EXPECT_EQ(world.faces[0].dimmerCount, 1);
    EXPECT_EQ(world.faces[0].dimmerColors[3].b, 12);
    EXPECT_EQ(world.faces[1].dimmerCount, 0);
    EXPECT_TRUE(world.faces[1].dimmerColors.empty());
    EXPECT_EQ(world.dimmerMaps[2].data, BytePattern(6, 60, 3));
}

// The range from..from + count must lie inside the vector, as the elements are read unchecked.
bool AllBlack(const std::vector<MapColor>& colors, size_t from, size_t count)
{
    for (size_t k = from; k < from + count; k++)
        if (colors[k].r || colors[k].g || colors[k].b)
            return false;
    return true;
}

TEST_F(LoadTest, VertCountMismatchWarnsAndLeavesTheSlotBlack)
{
    LitLevel level = MakeLitRoom();
    level.dimmerMaps[1].colors.pop_back(); // 2 colours for the triangle's 3 vertices
    Load(NormalForm(level));
    // The face's vertex count is printed first, then the number of colours in the dimmer map.
    EXPECT_EQ(output, "vert count mismatch 3 2\n");
    const MapFace& triangle = world.faces[3];
    EXPECT_TRUE(AllBlack(triangle.dimmerColors, 0, 3));
    // The rejected map still uses up its slot, so the next one lands at index 3 instead of sliding
    // down to 0, and dimmersPlaced reaches 2.
    EXPECT_EQ(triangle.dimmerColors[3].r, 31);
    EXPECT_EQ(triangle.dimmersPlaced, 2);
}

TEST_F(LoadTest, DimmerMapsWithoutNcolorsLeaveSlotsBlackSilently)
{
    Tn3Fixture fixture = LitRoomFixture();
    // Renaming leaves the cells in place and hides only the column name. The count then becomes
    // DIMMER_COLORS_ABSENT, which is kept apart from a wrong count and therefore gives no warning.
    RenameColumn(fixture, "DimmerMaps", "ncolors", "count");
    Load(fixture);
    EXPECT_EQ(output, "");
    EXPECT_EQ(world.dimmerMaps[0].colorCount, DIMMER_COLORS_ABSENT);
    EXPECT_TRUE(AllBlack(world.faces[3].dimmerColors, 0, 6));
    EXPECT_TRUE(AllBlack(world.faces[0].dimmerColors, 0, 4));
}

TEST_F(LoadTest, MapWithBinMinusOneGetsNoData)
{
    LitLevel level = MakeLitRoom();
    // A level map without bytes gets no record in the fixture, and its bin is written as -1.
    level.faces[2].lightBytes.clear();
    level.dimmerMaps[0].bytes.clear();
    Load(NormalForm(level));
    EXPECT_EQ(world.lightMaps[2].bin, -1);
    EXPECT_TRUE(world.lightMaps[2].data.empty());
    EXPECT_EQ(world.dimmerMaps[0].bin, -1);
    EXPECT_TRUE(world.dimmerMaps[0].data.empty());
    // The map after the one without a record must still get its own bytes.
    EXPECT_EQ(world.dimmerMaps[1].data, BytePattern(6, 30, 2));
}

TEST_F(LoadTest, LongerRecordKeepsOnlyTheSampleCountOfBytes)
{
    LitLevel level = MakeLitRoom();
    // One sample means one byte, so 8 and 9 are dropped.
    level.faces[2].lightBytes = {7, 8, 9}; // 1 x 1 samples
    Load(NormalForm(level));
    EXPECT_EQ(world.lightMaps[2].data, (std::vector<uint8_t>{7}));
}

TEST_F(LoadTest, EmptyDimmersTableNeedsNoColumns)
{
    LitLevel level = MakeLitRoom();
    level.dimmers.clear();
    // The dimmer maps name dimmers by index, so they cannot stay once the dimmers are gone.
    level.dimmerMaps.clear();
    Tn3Fixture fixture = NormalForm(level);
    // The columns are looked for only when there are rows to read, so their absence must not stop
    // the load.
    DropColumn(fixture, "Dimmers", "name");
    DropColumn(fixture, "Dimmers", "start_dimmer_map");
    Load(fixture);
    EXPECT_TRUE(world.dimmers.empty());
}

// Both fields can be full without a terminating zero, hence the bounded length.
std::string KeyValueText(const MapKeyValue& pair)
{
    return std::string(pair.key, strnlen(pair.key, MAP_NAME_SIZE)) + "=" +
           std::string(pair.value, strnlen(pair.value, MAP_NAME_SIZE));
}

// A pair with the same key and value is stored once and shared by index: the first and last
// records both point at pair 0, health=10. The classname and origin do not become pairs. A plain
// actor has poly -1, while a poly object has its poly entity's index.
TEST_F(LoadTest, ActorsAndPolyObjectsShareOneArrayAndThePairs)
{
    Load(LitRoomFixture());
    // The pairs are indexed below, so a wrong count has to end the test here.
    ASSERT_EQ(world.keyValues.pairs.size(), 4u);
    EXPECT_EQ(KeyValueText(world.keyValues.pairs[0]), "health=10");
    EXPECT_EQ(KeyValueText(world.keyValues.pairs[1]), "name=door");
    EXPECT_EQ(KeyValueText(world.keyValues.pairs[2]), "speed=8");
    EXPECT_EQ(KeyValueText(world.keyValues.pairs[3]), "target=door");

    EXPECT_EQ(world.actors[0].poly, -1);
    EXPECT_EQ(world.actors[0].origin[2], 3);
    EXPECT_EQ(world.actors[0].kvIndices, (std::vector<int>{0}));
    EXPECT_EQ(world.actors[1].poly, 0);
    EXPECT_EQ(world.actors[1].origin[0], 4);
    EXPECT_EQ(world.actors[1].kvIndices, (std::vector<int>{1, 2}));
    EXPECT_EQ(world.actors[2].poly, -1);
    EXPECT_EQ(world.actors[2].kvIndices, (std::vector<int>{0, 3}));
}

// Pairs are matched on key and value together. health=20 is new and becomes pair 4, health=10 is
// found again as pair 0, and the entity keeps both in its own order.
TEST_F(LoadTest, SameKeyWithAnotherValueMakesASecondPair)
{
    LitLevel level = MakeLitRoom();
    level.keptEntities.push_back(KeptEntity(
        {{"classname", "actor"}, {"origin", "0 0 0"}, {"health", "20"}, {"health", "10"}}));
    Load(NormalForm(level));
    ASSERT_EQ(world.keyValues.pairs.size(), 5u);
    EXPECT_EQ(KeyValueText(world.keyValues.pairs[4]), "health=20");
    EXPECT_EQ(world.actors[3].kvIndices, (std::vector<int>{4, 0}));
}

TEST_F(LoadTest, LongKeysAndValuesKeep32BytesWithoutTerminator)
{
    LitLevel level = MakeLitRoom();
    std::string key(40, 'k');
    std::string value = std::string(31, 'v');
    // The entity is added last, so its pair is the last one in the table.
    level.keptEntities.push_back(
        KeptEntity({{"classname", "actor"}, {"origin", "0 0 0"}, {key, value}}));
    Load(NormalForm(level));
    const MapKeyValue& pair = world.keyValues.pairs.back();
    // All 32 bytes are compared, since the cut key has no terminator. The 31 characters of the
    // value leave room for exactly one zero.
    EXPECT_EQ(std::string(pair.key, MAP_NAME_SIZE), std::string(32, 'k'));
    EXPECT_EQ(std::string(pair.value, MAP_NAME_SIZE), value + std::string(1, '\0'));
}

// The bad poly object keeps its place in the actor array but is left zeroed, and none of its pairs
// are stored. That is why target=door moves from pair 3 to pair 1.
TEST_F(LoadTest, PolyObjectWithoutIndexWarnsAndStaysZero)
{
    LitLevel level = MakeLitRoom();
    level.keptEntities[2] =
        KeptEntity({{"classname", "polyentity"}, {"origin", "4 5 6"}, {"name", "door"}});
    Load(NormalForm(level));
    EXPECT_EQ(output, "WARNING:  Invalid polyobj in CreatePolyobj (door)\n");
    const MapActor& record = world.actors[1];
    // Zero is also a valid poly index, so the zero origin and the empty pair list are what tell
    // this record from a good one.
    EXPECT_EQ(record.poly, 0);
    EXPECT_EQ(record.origin[0], 0);
    EXPECT_TRUE(record.kvIndices.empty());
    EXPECT_EQ(world.actors[2].kvIndices, (std::vector<int>{0, 1})); // target=door is now pair 1
}

TEST_F(LoadTest, PolyObjectWithBadIndexWarnsAndStaysZero)
{
    // The room has one poly entity, so 1 is the first index past the end.
    for (const char* index : {"1", "-1", "7"}) {
        LitLevel level = MakeLitRoom();
        // The second key of this entity is its index.
        level.keptEntities[2].keyValues[1].second = index;
        MapWorld fresh;
        // The passes share the fixture's world, so each load is given an empty one.
        world = fresh;
        Load(NormalForm(level));
        EXPECT_EQ(output, std::string("WARNING:  Invalid polyentity index: ") + index + "\n");
        EXPECT_EQ(world.actors[1].poly, 0);
        EXPECT_TRUE(world.actors[1].kvIndices.empty());
    }
}

TEST_F(LoadTest, EntitiesWithoutClassnameAreSkipped)
{
    LitLevel level = MakeLitRoom();
    // Placed ahead of the actors, the entity would shift them or add health=5 if it were not
    // skipped entirely.
    level.keptEntities.insert(
        level.keptEntities.begin() + 1, KeptEntity({{"origin", "9 9 9"}, {"health", "5"}}));
    Load(NormalForm(level));
    EXPECT_EQ(world.actors.size(), 3u);
    EXPECT_EQ(world.keyValues.pairs.size(), 4u);
}

} // namespace
