// The whole program on the lit room: the OBM read back field by field.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "litroom.h"
#include "obmread.h"
#include "runtool.h"

namespace {

// Names, keys and values fill 32-byte fields with zeros after the text. The text must not exceed
// 32 characters, or the unsigned subtraction wraps.
std::string Padded(const std::string& text)
{
    return text + std::string(32 - text.size(), '\0');
}

// Convert leaves its results in run and obm instead of returning them, because a function that
// uses ASSERT_EQ has to return void.
class ObmTest : public ::testing::Test {
protected:
    TempDir dir;
    ToolRun run;
    ObmFile obm;

    // Writes the level as room.tn3, converts it to room.obm and reads it.
    void Convert(const Tn3Fixture& fixture)
    {
        WriteTn3(fixture, dir.Path("room.tn3"));
        run = RunMapcook({dir.Path("room.tn3")});
        // The map is read only after a successful run, and the tool's output is shown when it
        // fails.
        ASSERT_EQ(run.status, 0) << run.output;
        obm = ReadObm(dir.Path("room.obm"));
    }
    void Convert(const LitLevel& level) { Convert(NormalForm(level)); }
};

TEST_F(ObmTest, PrintsItsProgressAndLeavesOnlyTheMap)
{
    Convert(MakeLitRoom());
    // The elapsed seconds differ between runs, so the last line can be matched only by pattern.
    std::regex expected(LoadingLines(dir.Path("room.tn3")) + "Outputting " + dir.Path("room.obm") +
                        " OBM file\n +[0-9]+ seconds\\.\n");
    EXPECT_TRUE(std::regex_match(run.output, expected)) << run.output;
    // The complete list also shows that no temporary file stays behind.
    EXPECT_EQ(dir.Files(), (std::vector<std::string>{"room.obm", "room.tb3", "room.tn3"}));
}

TEST_F(ObmTest, HeaderCountsOffsetsAndFileSize)
{
    Convert(MakeLitRoom());
    const ObmHeaderRead& h = obm.header;
    EXPECT_EQ(h.magic, "OBM ");
    EXPECT_EQ(h.major, 10);
    EXPECT_EQ(h.minor, 5);
    EXPECT_EQ(h.fileSize, static_cast<int>(obm.bytes.size()));
    // The last four header bytes hold -1, and the first section follows at 108.
    EXPECT_EQ(ObmInt(obm, 104), -1);
    EXPECT_EQ(std::vector<uint8_t>(obm.bytes.begin() + 104, obm.bytes.begin() + 108),
              (std::vector<uint8_t>{0xff, 0xff, 0xff, 0xff}));

    // Each offset is the previous one plus the previous count times its record size; for example,
    // 4 key values of 64 bytes take 172 to 428. Actors vary in size: 20 bytes plus 4 per key value
    // index, so one pair gives 24 and two give 28.
    struct {
        int count, offset, expectedCount, expectedOffset;
    } const sections[] = {
        {h.textureCount, h.textureOffset, 2, 108},
        {h.keyValueCount, h.keyValueOffset, 4, 108 + 2 * 32},
        {h.vertexCount, h.vertexOffset, 8, 172 + 4 * 64},
        {h.planeCount, h.planeOffset, 4, 428 + 8 * 12},
        {h.textureSystemCount, h.textureSystemOffset, 2, 524 + 4 * 16},
        // faces: floor 74 (one dimmer map), ceiling 62, wall 62, triangle 75, door 57
        {h.faceCount, h.faceOffset, 5, 588 + 2 * 24},
        {h.bspNodeCount, h.bspNodeOffset, 3, 636 + 74 + 62 + 62 + 75 + 57},
        {h.actorCount, h.actorOffset, 3, 966 + 3 * 44},
        {h.polyEntityCount, h.polyEntityOffset, 1, 1098 + 24 + 28 + 28},
        {h.dimmerCount, h.dimmerOffset, 2, 1178 + 4},
        {h.dimmerMapCount, h.dimmerMapOffset, 3, 1182 + 2 * 36},
    };
    for (size_t i = 0; i < std::size(sections); i++) {
        EXPECT_EQ(sections[i].count, sections[i].expectedCount) << "section " << i;
        EXPECT_EQ(sections[i].offset, sections[i].expectedOffset) << "section " << i;
    }
    EXPECT_EQ(h.lightDataOffset, 1254 + 3 * 8);
    // light maps of 6 + 16 + 1 + 6 + 4 bytes, dimmer maps of 6 each
    EXPECT_EQ(h.fileSize, 1278 + 33 + 18);
    // Faces and actors have no fixed record size, so the reader has to step through them. Ending
    // exactly at the next section shows that the record lengths add up.
    EXPECT_EQ(obm.facesEnd, h.bspNodeOffset);
    EXPECT_EQ(obm.actorsEnd, h.polyEntityOffset);
}

TEST_F(ObmTest, NamesKeyValuesVerticesPlanesAndTextureSystems)
{
    Convert(MakeLitRoom());
    EXPECT_EQ(obm.textures, (std::vector<std::string>{Padded("stone"), Padded("dark wood")}));
    ASSERT_EQ(obm.keyValues.size(), 4u);
    EXPECT_EQ(obm.keyValues[0], std::make_pair(Padded("health"), Padded("10")));
    EXPECT_EQ(obm.keyValues[3], std::make_pair(Padded("target"), Padded("door")));
    EXPECT_EQ(obm.vertices[5], (std::array<float, 3>{64, 0, 64}));
    EXPECT_EQ(obm.planes[1], (std::array<float, 4>{0, 0, 1, 64}));
    EXPECT_FLOAT_EQ(obm.textureSystems[0][0], 0.6f);
    EXPECT_FLOAT_EQ(obm.textureSystems[0][2], 0.8f);
    // Three floats of M are followed by three of N, so index 4 is N[1]. The vectors are written at
    // unit length, while the second system keeps its 2 and 3.
    EXPECT_FLOAT_EQ(obm.textureSystems[0][4], 1);
    EXPECT_EQ(obm.textureSystems[1], (std::array<float, 6>{2, 0, 0, 0, 0, 3}));
}

TEST_F(ObmTest, FaceRecordsFieldByField)
{
    Convert(MakeLitRoom());
    ASSERT_EQ(obm.faces.size(), 5u);
    // A face takes 42 bytes plus 5 per vertex, and 3 more per vertex for each dimmer map. The
    // floor is 42 + 20 + 12 = 74, and the triangle with two maps is 42 + 15 + 18 = 75.
    const int sizes[] = {74, 62, 62, 75, 57};
    // The loaded flags stay and the output bits are added: the ceiling keeps 0x80002 and gains
    // 0x20 for its disagreeing normal. Floor and door share a plane facing up and get 0x1.
    const int flags[] = {0x1, 0x20 | 0x2 | 0x80000, 0x1000, 0, 0x1};
    // The number of dimmer maps is stored negated: -2 means two follow, and 0 means none.
    const int dimmers[] = {-1, 0, 0, -2, 0};
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(obm.faces[i].size, sizes[i]) << "face " << i;
        EXPECT_EQ(obm.faces[i].flags, flags[i]) << "face " << i;
        EXPECT_EQ(obm.faces[i].dimmers, dimmers[i]) << "face " << i;
    }
    const ObmFaceRead& ceiling = obm.faces[1];
    EXPECT_EQ(ceiling.plane, 1);
    EXPECT_EQ(ceiling.textureSystem, 1);
    EXPECT_EQ(ceiling.texture, 1);
    EXPECT_EQ(ceiling.vertices, (std::vector<int>{4, 7, 6, 5}));
    EXPECT_EQ(ceiling.colors[3], (ObmRgb{49, 50, 51}));
    EXPECT_EQ(ceiling.samplesU, 4);
    EXPECT_EQ(ceiling.samplesV, 4);
    const ObmFaceRead& floor = obm.faces[0];
    EXPECT_EQ(floor.originU, 0.5f);
    EXPECT_EQ(floor.originV, -1.5f);
    EXPECT_EQ(floor.originX, 1);
    EXPECT_EQ(floor.originY, 2);
    EXPECT_EQ(floor.originZ, 0.25f);
    EXPECT_EQ(
        floor.dimmerColors, (std::vector<ObmRgb>{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}}));
    const ObmFaceRead& triangle = obm.faces[3];
    // Two runs of three colours, one per dimmer map, in table order.
    EXPECT_EQ(
        triangle.dimmerColors,
        (std::vector<ObmRgb>{
            {21, 22, 23}, {24, 25, 26}, {27, 28, 29}, {31, 32, 33}, {34, 35, 36}, {37, 38, 39}}));
}

// A range outside the file gives an empty result, so a wrong offset fails the comparison instead
// of reading past the buffer.
std::vector<uint8_t> BytesAt(const ObmFile& obm, int offset, int count)
{
    if (offset < 0 || offset + count > static_cast<int>(obm.bytes.size()))
        return {};
    return std::vector<uint8_t>(obm.bytes.begin() + offset, obm.bytes.begin() + offset + count);
}

// Light data is packed without gaps: first the faces' light maps in face order, then the dimmer
// maps in table order. The running offset therefore has to match every record and finish at the
// file size.
TEST_F(ObmTest, LightDataOffsetsPointAtEachMapsBytes)
{
    LitLevel level = MakeLitRoom();
    Convert(level);
    int expected = obm.header.lightDataOffset;
    for (size_t i = 0; i < level.faces.size(); i++) {
        const ObmFaceRead& face = obm.faces[i];
        EXPECT_EQ(face.lightData, expected) << "face " << i;
        EXPECT_EQ(
            BytesAt(obm, face.lightData, face.samplesU * face.samplesV), level.faces[i].lightBytes)
            << "face " << i;
        expected += face.samplesU * face.samplesV;
    }
    ASSERT_EQ(obm.dimmerMaps.size(), 3u);
    for (size_t i = 0; i < level.dimmerMaps.size(); i++) {
        const ObmDimmerMapRead& map = obm.dimmerMaps[i];
        EXPECT_EQ(map.lightMap, level.dimmerMaps[i].face);
        EXPECT_EQ(map.dimmer, level.dimmerMaps[i].dimmer);
        EXPECT_EQ(map.dataOffset, expected) << "dimmer map " << i;
        // A dimmer map has as many bytes as its face has samples, which is 6 for both faces used
        // here.
        EXPECT_EQ(BytesAt(obm, map.dataOffset, 6), level.dimmerMaps[i].bytes) << "dimmer map " << i;
        expected += 6;
    }
    EXPECT_EQ(expected, obm.header.fileSize);
}

TEST_F(ObmTest, OffsetsHoldAcrossManyFacesAndDimmerMaps)
{
    // Enough records that their placeholders lie far apart in the file.
    LitLevel level = MakeLitRoom();
    // The triangle is copied first because the resize below removes it from the list.
    LitFace base = level.faces[3];
    level.faces.resize(3);
    level.dimmerMaps.clear();
    for (int i = 0; i < 3000; i++) {
        LitFace face = base;
        // Sizes run from 1 x 1 to 5 x 3 and change from face to face, so an offset taken from a
        // neighbouring record would seldom match.
        face.samplesU = 1 + i % 5;
        face.samplesV = 1 + i % 3;
        face.lightBytes = BytePattern(face.samplesU * face.samplesV, i, 1);
        level.faces.push_back(face);
        // Every second face gets a map, 1500 in all. i is even here, so they all belong to dimmer
        // 0, and 3 + i skips the three room faces that were kept.
        if (i % 2 == 0)
            level.dimmerMaps.push_back({i % 2,
                                        3 + i,
                                        BytePattern(face.samplesU * face.samplesV, 200 + i, 3),
                                        {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}}});
    }
    // The poly entity covered the old face 4, the door, which is gone; now it covers no faces.
    level.polyEntities[0] = {0, 0};
    Convert(level);
    ASSERT_EQ(obm.faces.size(), level.faces.size());
    for (size_t i = 0; i < level.faces.size(); i++) {
        const ObmFaceRead& face = obm.faces[i];
        // With thousands of records, the first mismatch ends the test instead of flooding the
        // output.
        ASSERT_EQ(
            BytesAt(obm, face.lightData, face.samplesU * face.samplesV), level.faces[i].lightBytes)
            << "face " << i;
    }
    ASSERT_EQ(obm.dimmerMaps.size(), level.dimmerMaps.size());
    for (size_t i = 0; i < level.dimmerMaps.size(); i++) {
        const LitDimmerMap& map = level.dimmerMaps[i];
        ASSERT_EQ(BytesAt(obm, obm.dimmerMaps[i].dataOffset, static_cast<int>(map.bytes.size())),
                  map.bytes)
            << "dimmer map " << i;
    }
    EXPECT_EQ(obm.header.fileSize, static_cast<int>(obm.bytes.size()));
}

// Each face list is a start and a count: faces 0 and 1 in front, 3 at the back, 2 agreeing, none
// disagreeing, which adds up to the 4 children. Back is written ahead of agree although its faces
// come later. The loaded node still holds 40000, so clamping is part of the output step.
TEST_F(ObmTest, BspNodesPutBackBeforeAgreeAndClampShortFloats)
{
    Convert(MakeLitRoom());
    ASSERT_EQ(obm.bspNodes.size(), 3u);
    // posChild, negChild, plane, children, front, back, agree, disagree
    EXPECT_EQ(obm.bspNodes[0].shorts, (std::array<int, 12>{1, 2, 0, 4, 0, 2, 3, 1, 2, 1, 3, 0}));
    // -12.5 rounds up to -12, 40000 clamps to 32767, 55.4 rounds up to 56
    EXPECT_EQ(
        obm.bspNodes[0].bounds, (std::array<int, 10>{-12, 0, 0, 32767, 64, 64, 32, 32, 32, 56}));
    // A node without children has -1 for both, since 0 is a valid node index.
    EXPECT_EQ(obm.bspNodes[2].shorts, (std::array<int, 12>{-1, -1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(ObmTest, ActorsPolyEntitiesDimmers)
{
    Convert(MakeLitRoom());
    ASSERT_EQ(obm.actors.size(), 3u);
    EXPECT_EQ(obm.actors[0].poly, -1);
    EXPECT_EQ(obm.actors[0].origin, (std::array<float, 3>{1, 2, 3}));
    EXPECT_EQ(obm.actors[0].keyValues, (std::vector<int>{0}));
    EXPECT_EQ(obm.actors[1].poly, 0);
    EXPECT_EQ(obm.actors[1].origin, (std::array<float, 3>{4, 5, 6}));
    EXPECT_EQ(obm.actors[1].keyValues, (std::vector<int>{1, 2}));
    EXPECT_EQ(obm.actors[2].keyValues, (std::vector<int>{0, 3}));
    // The poly entity is a first face and a face count: one face, number 4.
    EXPECT_EQ(obm.polyEntities, (std::vector<std::array<int, 2>>{{4, 1}}));
    ASSERT_EQ(obm.dimmers.size(), 2u);
    EXPECT_EQ(obm.dimmers[0].startDimmerMap, 0);
    // A dimmer owns a run of consecutive maps: the first has maps 0 and 1, so the second starts at
    // 2.
    EXPECT_EQ(obm.dimmers[0].numDimmerMap, 2);
    EXPECT_EQ(obm.dimmers[0].name, Padded("lamp"));
    EXPECT_EQ(obm.dimmers[1].startDimmerMap, 2);
    EXPECT_EQ(obm.dimmers[1].name, Padded("flicker torch"));
}

TEST_F(ObmTest, LevelWithoutActorsPolyEntitiesOrDimmers)
{
    LitLevel level = MakeLitRoom();
    // The one entity kept yields no actor and no key values.
    level.keptEntities.resize(1);
    level.polyEntities.clear();
    level.dimmers.clear();
    level.dimmerMaps.clear();
    Convert(level);
    const ObmHeaderRead& h = obm.header;
    EXPECT_EQ(h.actorCount, 0);
    EXPECT_EQ(h.polyEntityCount, 0);
    EXPECT_EQ(h.dimmerCount, 0);
    EXPECT_EQ(h.dimmerMapCount, 0);
    EXPECT_EQ(h.keyValueCount, 0);
    // An empty section takes no space, so its offset equals that of the section after it. From the
    // actors on, every offset falls on the end of the BSP nodes, 3 * 44 bytes after their start.
    EXPECT_EQ(h.keyValueOffset, h.vertexOffset);
    EXPECT_EQ(h.actorOffset, h.bspNodeOffset + 3 * 44);
    EXPECT_EQ(h.polyEntityOffset, h.actorOffset);
    EXPECT_EQ(h.dimmerOffset, h.actorOffset);
    EXPECT_EQ(h.dimmerMapOffset, h.actorOffset);
    EXPECT_EQ(h.lightDataOffset, h.dimmerMapOffset);
    // Only the 33 bytes of the faces' light maps remain.
    EXPECT_EQ(h.fileSize, h.lightDataOffset + 33);
    // Without its two dimmer maps the triangle shrinks from 75 to 57 bytes.
    EXPECT_EQ(obm.faces[3].size, 57);
    EXPECT_EQ(obm.faces[3].dimmers, 0);
}

// A map without a record still fills its samplesU * samplesV bytes, here 16 and 6, so the maps
// behind it keep their offsets.
TEST_F(ObmTest, MapsWithoutARecordAreWrittenAsZeros)
{
    LitLevel level = MakeLitRoom();
    level.faces[1].lightBytes.clear();
    level.dimmerMaps[2].bytes.clear();
    Convert(level);
    EXPECT_EQ(BytesAt(obm, obm.faces[1].lightData, 16), std::vector<uint8_t>(16, 0));
    EXPECT_EQ(BytesAt(obm, obm.faces[2].lightData, 1), level.faces[2].lightBytes);
    EXPECT_EQ(BytesAt(obm, obm.dimmerMaps[2].dataOffset, 6), std::vector<uint8_t>(6, 0));
    EXPECT_EQ(obm.header.fileSize, static_cast<int>(obm.bytes.size()));
    // This is the last map in the file, so its zeros must really be written for the size to come
    // out right.
    EXPECT_EQ(obm.dimmerMaps[2].dataOffset + 6, obm.header.fileSize);
}

// 0.98f is slightly more than the double 0.98, so a comparison in double precision would set 0x1
// on the floor and the door. In float the two are equal and the bit stays off.
TEST_F(ObmTest, FloorFlagComparesInSinglePrecision)
{
    Tn3Fixture fixture = LitRoomFixture();
    // plane 0 (floor, door) read from the text 0.98; plane 1 (ceiling,
    // normal_agree 0) at -0.99
    SetCell(fixture, "planes", 0, "nz", FloatCell(0.98f));
    SetCell(fixture, "planes", 1, "nz", FloatCell(-0.99f));
    // Clearing the ceiling's transparency leaves just the bits that come from its normal.
    SetCell(fixture, "faces", 1, "transparency", IntCell(0));
    Convert(fixture);
    EXPECT_EQ(obm.faces[0].flags, 0);
    EXPECT_EQ(obm.faces[4].flags, 0);
    // The normal disagrees, so -0.99 is negated to 0.99 and passes the limit: 0x20 | 0x1.
    EXPECT_EQ(obm.faces[1].flags, 0x21);
}

TEST_F(ObmTest, SameInputGivesTheSameBytes)
{
    Convert(MakeLitRoom());
    std::vector<uint8_t> first = obm.bytes;
    // The second run writes under another name, so the output name must not affect the contents
    // either.
    ASSERT_EQ(RunMapcook({dir.Path("room.tn3"), dir.Path("again.obm")}).status, 0);
    EXPECT_EQ(ReadBytes(dir.Path("again.obm")), first);
}

TEST_F(ObmTest, NamesAreCompletedFromTheArguments)
{
    WriteTn3(LitRoomFixture(), dir.Path("room.tn3"));
    // A bare name gets .tn3 for reading, and the map is named after the input.
    ToolRun bare = RunMapcook({dir.Path("room")});
    EXPECT_EQ(bare.status, 0) << bare.output;
    EXPECT_TRUE(FileExists(dir.Path("room.obm")));
    // The output extension is replaced, not merely defaulted: out.bin becomes out.obm, and no
    // out.bin appears.
    ToolRun named = RunMapcook({dir.Path("room.tn3"), dir.Path("out.bin")});
    EXPECT_EQ(named.status, 0) << named.output;
    EXPECT_TRUE(FileExists(dir.Path("out.obm")));
    EXPECT_FALSE(FileExists(dir.Path("out.bin")));
    ToolRun plain = RunMapcook({dir.Path("room.tn3"), dir.Path("level")});
    EXPECT_EQ(plain.status, 0) << plain.output;
    EXPECT_EQ(ReadBytes(dir.Path("level.obm")), ReadBytes(dir.Path("room.obm")));
}

TEST(MapcookUsageTest, WithoutArgumentsPrintsTheBannerAndFails)
{
    ToolRun run = RunMapcook({});
    // Missing arguments count as a failure, although the banner is still printed.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, "mapcook: TN3 lit world to OBM binary map converter\n"
                          "Converts an .TN3 file to a Ostrane Binary Mapfile (v10.5)\n");
}

// The options are recognised only as the sole argument. Followed by another one, --version is
// taken as the input name, completed to --version.tn3, and fails as a file that is not found.
TEST(MapcookUsageTest, HelpAndVersionAloneAnswerAndSucceed)
{
    const struct {
        std::vector<std::string> args;
        int status;
        std::string output;
    } cases[] = {
        {{"--help"},
         0,
         "mapcook: TN3 lit world to OBM binary map converter\n"
         "Converts an .TN3 file to a Ostrane Binary Mapfile (v10.5)\n"
         "Usage: mapcook level[.tn3] [map[.obm]]\n"},
        {{"--version"}, 0, std::string("mapcook ") + TOOLCHAIN_VERSION + " (OBM version 10.5)\n"},
        // Beside another argument the option is a file name, as before.
        {{"--version", "x"},
         1,
         "Generating a version 10.5 OBM file...\nLoading --version.tn3 TN3 file\n"
         "(TR)LoadTRIFile: File --version.tn3 not found.\n"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        // The tool runs inside the temporary directory, so a file created under a relative name
        // would show up in the check below.
        ToolRun run = RunTool("mapcook", c.args, {.cwd = dir.Root()});
        EXPECT_EQ(run.status, c.status) << c.args[0];
        EXPECT_EQ(run.output, c.output);
        EXPECT_TRUE(dir.Files().empty());
    }
}

} // namespace
