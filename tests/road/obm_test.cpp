// What mapcook makes of the lit tiny level: it exits 0, and the OBM map's
// header counts the lit world's tables, every section lies where the
// sections before it end, and every face and dimmer map points at the bytes
// of its own record in the companion.
#include "litfile.h"
#include "obmfile.h"
#include "roadrun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

// lixbake's options for the level: as they come, and with a sample limit
// that splits many faces (their pieces are numbered and stored apart).
struct MapCase {
    // Ends up in the test name, so it has to be unique among the cases.
    const char* name;
    std::vector<std::string> lixbakeOptions;
};

void PrintTo(const MapCase& c, std::ostream* out)
{
    *out << c.name;
}

// Each test gets its own directory and its own road run up to mapcook. The tests then compare the
// map's raw bytes with the parsed lit file, which serves as the reference.
class TinyLevelMap : public ::testing::TestWithParam<MapCase> {
protected:
    void SetUp() override
    {
        SKIP_WITHOUT_ROAD_PROGRAMS();
        road = RunRoad(dir.Root(), GetParam().lixbakeOptions, "mapcook");
        // The files exist only after a good run, and the header is parsed from the map's bytes, so
        // the steps keep this order. A fatal failure here keeps the test body from running.
        ASSERT_TRUE(road.Ok()) << road.Report();
        ASSERT_NO_THROW(lit = ReadLitFile(dir.Path(RoadFiles::LIT)));
        ASSERT_NO_THROW(map = ReadBytes(dir.Path(RoadFiles::MAP)));
        ASSERT_NO_THROW(header = ReadObmHeader(map));
    }

    int Offset(ObmSectionKind s) const { return header.sections[s].offset; }
    int Count(ObmSectionKind s) const { return header.sections[s].count; }

    TempDir dir;
    RoadRun road;
    LitFile lit;
    std::vector<uint8_t> map;
    ObmHeader header;
};

TEST_P(TinyLevelMap, MapcookReportsNoTrouble)
{
    const std::string output = road.Output("mapcook");
    EXPECT_NE(output.find("Outputting tiny.obm OBM file\n"), std::string::npos) << output;
    // Exit code 0 is not enough: one of these words anywhere in the output fails the test.
    for (const char* trouble : {"WARNING", "mismatch", "Missing", "Unable", "ERROR"})
        EXPECT_EQ(output.find(trouble), std::string::npos) << output;
}

TEST_P(TinyLevelMap, TheLitWorldCountsItsOwnTables)
{
    const struct {
        const char* key;
        size_t rows;
    } counts[] = {
        {"NumTextures", static_cast<size_t>(lit.textures)},
        {"NumTextureSystems", lit.systems.size()},
        {"NumWVerts", lit.worldVertices.size()},
        {"NumPlanes", lit.planes.size()},
        {"NumFaces", lit.faces.size()},
        {"NumLightMaps", lit.lightMaps.size()},
        {"NumBspNodes", lit.nodes.size()},
        {"NumPolyEntities", lit.polyEntities.size()},
        {"NumDimmers", static_cast<size_t>(lit.dimmers)},
        {"NumDimmerMaps", lit.dimmerMaps.size()},
    };
    // Compares the count the lit file declares under a key with the number of rows actually read
    // for it.
    for (const auto& c : counts)
        EXPECT_EQ(lit.Count(c.key), static_cast<int>(c.rows)) << c.key;
    // The tiny level has one of everything a map has a section for.
    for (size_t rows :
         {lit.faces.size(), lit.dimmerMaps.size(), lit.actors.size(), lit.polyEntities.size()})
        EXPECT_GT(rows, 0u);
}

TEST_P(TinyLevelMap, HeaderCountsMatchTheLitWorld)
{
    EXPECT_EQ(header.magic, "OBM ");
    EXPECT_EQ(header.major, 10);
    EXPECT_EQ(header.minor, 5);
    EXPECT_EQ(header.last, -1);
    EXPECT_EQ(header.fileSize, static_cast<int>(map.size()));
    EXPECT_EQ(Count(OBM_TEXTURES), lit.textures);
    // This section counts the shared pair records that actors refer to by index, not the sum of
    // the actors' own lists.
    EXPECT_EQ(Count(OBM_KEY_VALUES), static_cast<int>(ShareActorPairs(lit).pairs.size()));
    EXPECT_EQ(Count(OBM_VERTICES), static_cast<int>(lit.worldVertices.size()));
    EXPECT_EQ(Count(OBM_PLANES), static_cast<int>(lit.planes.size()));
    EXPECT_EQ(Count(OBM_TEXTURE_SYSTEMS), static_cast<int>(lit.systems.size()));
    EXPECT_EQ(Count(OBM_FACES), static_cast<int>(lit.faces.size()));
    // Faces are compared with the light maps too, because there is exactly one light map for each
    // face.
    EXPECT_EQ(Count(OBM_FACES), static_cast<int>(lit.lightMaps.size()));
    EXPECT_EQ(Count(OBM_BSP_NODES), static_cast<int>(lit.nodes.size()));
    EXPECT_EQ(Count(OBM_ACTORS), static_cast<int>(lit.actors.size()));
    EXPECT_EQ(Count(OBM_POLY_ENTITIES), static_cast<int>(lit.polyEntities.size()));
    EXPECT_EQ(Count(OBM_DIMMERS), lit.dimmers);
    EXPECT_EQ(Count(OBM_DIMMER_MAPS), static_cast<int>(lit.dimmerMaps.size()));
}

TEST_P(TinyLevelMap, SectionsFollowOneAnotherToTheEndOfTheFile)
{
    std::vector<long> sizes = ExpectedSectionSizes(lit);
    // Runs along as the expected start of the next section, beginning right after the header.
    long at = OBM_HEADER_SIZE;
    for (int s = 0; s < OBM_SECTION_COUNT; s++) {
        const ObmSection& section = header.sections[s];
        // The dimmer map data has no header field: it follows the light data.
        if (s != OBM_DIMMER_DATA) {
            EXPECT_GE(section.offset, OBM_HEADER_SIZE) << section.name;
            EXPECT_LE(section.offset, header.fileSize) << section.name;
            EXPECT_EQ(section.offset, at)
                << section.name << " does not start where the section before it ends";
        }
        // The size is added even for the section without a header field; otherwise the total could
        // not reach the end of the file.
        at += sizes[s];
    }
    EXPECT_EQ(at, static_cast<long>(map.size()))
        << "the sections do not end at the end of the file";
    // Every section but the last lies wholly before the next one.
    for (int s = 0; s + 2 < OBM_SECTION_COUNT; s++)
        EXPECT_LE(header.sections[s].offset + sizes[s], header.sections[s + 1].offset)
            << header.sections[s].name;
}

TEST_P(TinyLevelMap, EveryFacePointsAtItsLightMapBytes)
{
    // Counted by light map index, which serves as the face index because the loop below insists
    // that face f uses light map f.
    std::vector<int> dimmerMapsOfFace(lit.faces.size(), 0);
    for (const LitDimmerMap& dm : lit.dimmerMaps)
        dimmerMapsOfFace.at(dm.lightMap)++;
    // Face records vary in length, so each start comes from the one before. With n corners and d
    // dimmer maps a record takes 10 + 5n + 2 + 3nd + 30 bytes: 74 for n = 4 and d = 1.
    size_t at = Offset(OBM_FACES);
    // Light data is expected without gaps and in face order, so this grows by one record per face.
    long expectedData = Offset(OBM_LIGHT_DATA);
    for (size_t f = 0; f < lit.faces.size(); f++) {
        SCOPED_TRACE("face " + std::to_string(f));
        const LitFace& face = lit.faces[f];
        const LitLightMap& lm = lit.lightMaps.at(face.lightMap);
        // Fatal, since both the dimmer map count and the expected data offset rely on this order.
        ASSERT_EQ(face.lightMap, static_cast<int>(f));
        EXPECT_EQ(ReadInt16(map, at), face.plane);
        EXPECT_EQ(ReadInt16(map, at + 6), face.textureSystem);
        const int n = ReadInt16(map, at + 8);
        // Fatal as well, because a wrong corner count would shift every later read.
        ASSERT_EQ(n, face.nverts);
        for (int k = 0; k < n; k++)
            EXPECT_EQ(ReadInt16(map, at + 10 + 2 * k), face.wverts[k]);
        // Two bytes per corner are the vertex indices compared above; the other three per corner
        // are passed over.
        size_t tail = at + 10 + 5 * n;
        const int d = dimmerMapsOfFace[f];
        // The number of dimmer maps is stored negated, so a face with two of them holds -2 and one
        // without any holds 0.
        EXPECT_EQ(ReadInt16(map, tail), -d);
        // Skips the count itself and three bytes for each corner of each dimmer map.
        tail += 2 + 3 * n * d;
        EXPECT_EQ(ReadInt16(map, tail), face.texture);
        EXPECT_EQ(ReadInt16(map, tail + 2), lm.samplesU);
        EXPECT_EQ(ReadInt16(map, tail + 4), lm.samplesV);
        // The lit file's value is narrowed to float first, as the map keeps only 32 bits.
        EXPECT_FLOAT_EQ(ReadFloat32(map, tail + 14), static_cast<float>(lm.origin.x));
        const int data = ReadInt32(map, tail + 26);
        EXPECT_EQ(data, expectedData);
        std::vector<uint8_t> record = lit.Record(lm.bin);
        // A record has one byte per sample, so 16 by 8 samples make 128 bytes.
        ASSERT_EQ(record.size(), static_cast<size_t>(lm.samplesU) * lm.samplesV);
        // std::equal is given no end for the map, so a record that runs past it has to stop the
        // test first.
        ASSERT_LE(data + record.size(), map.size());
        EXPECT_TRUE(std::equal(record.begin(), record.end(), map.begin() + data))
            << "light data differs";
        expectedData += static_cast<long>(record.size());
        at = tail + 30;
    }
    // Landing exactly on the next section shows that the record lengths reckoned above add up over
    // all faces.
    EXPECT_EQ(at, static_cast<size_t>(Offset(OBM_BSP_NODES)));
}

TEST_P(TinyLevelMap, EveryDimmerMapPointsAtItsBytes)
{
    size_t at = Offset(OBM_DIMMER_MAPS);
    std::vector<long> sizes = ExpectedSectionSizes(lit);
    // The start of the dimmer data has to be derived: it is the light data's offset plus its size.
    long expectedData = Offset(OBM_LIGHT_DATA) + sizes[OBM_LIGHT_DATA];
    // A record is 8 bytes: light map and dimmer as 16-bit numbers, then the 32-bit offset of its
    // data.
    for (size_t i = 0; i < lit.dimmerMaps.size(); i++, at += 8) {
        SCOPED_TRACE("dimmer map " + std::to_string(i));
        const LitDimmerMap& dm = lit.dimmerMaps[i];
        EXPECT_EQ(ReadInt16(map, at), dm.lightMap);
        EXPECT_EQ(ReadInt16(map, at + 2), dm.dimmer);
        const int data = ReadInt32(map, at + 4);
        EXPECT_EQ(data, expectedData);
        std::vector<uint8_t> record = lit.Record(dm.bin);
        const LitLightMap& lm = lit.lightMaps.at(dm.lightMap);
        // A dimmer map has the same sample grid as the light map it belongs to, so its size comes
        // from there.
        ASSERT_EQ(record.size(), static_cast<size_t>(lm.samplesU) * lm.samplesV);
        ASSERT_LE(data + record.size(), map.size());
        EXPECT_TRUE(std::equal(record.begin(), record.end(), map.begin() + data))
            << "dimmer data differs";
        expectedData += static_cast<long>(record.size());
    }
    // Dimmer data is the last thing in the file, so the final record must end on its last byte.
    EXPECT_EQ(expectedData, static_cast<long>(map.size()));
}

// Faces of the lit tree under a node, counting each face it reaches.
int CountTreeFaces(const LitFile& lit, int index, std::vector<int>& uses,
                   std::vector<std::string>& problems)
{
    // at() throws on a child index past the node table, which fails the test instead of reading
    // outside it.
    const LitNode& node = lit.nodes.at(index);
    int faces = 0;
    for (int r = 0; r < 4; r++) {
        // A face index outside the table is reported rather than counted, so uses is not written
        // out of bounds.
        for (int f = node.faceStart[r]; f < node.faceStart[r] + node.faceNum[r]; f++)
            if (f >= 0 && f < static_cast<int>(uses.size()))
                uses[f]++;
            else
                problems.push_back("node " + std::to_string(index) + " holds face " +
                                   std::to_string(f));
        // Adds the number the node claims, even if some of its indices were bad, since the total
        // is checked against another claimed number.
        faces += node.faceNum[r];
    }
    for (int child : {node.pos_child, node.neg_child}) {
        // A negative child means there is nothing on that side.
        if (child < 0)
            continue;
        int below = CountTreeFaces(lit, child, uses, problems);
        // A child whose whole subtree is empty should not have been kept in the lit tree.
        if (below == 0)
            problems.push_back("node " + std::to_string(index) + " keeps child " +
                               std::to_string(child) + ", which holds no faces");
        faces += below;
    }
    // The declared number covers the node and everything below it: with 3 faces of its own and
    // children holding 4 and 5, it must say 12.
    if (faces != node.faceNumChildren)
        problems.push_back("node " + std::to_string(index) + ": face_num_children " +
                           std::to_string(node.faceNumChildren) + ", its subtree holds " +
                           std::to_string(faces));
    return faces;
}

TEST_P(TinyLevelMap, TheLitTreeHoldsEveryWorldFaceOnce)
{
    // The walk starts at node 0, so an empty table has to stop the test here.
    ASSERT_FALSE(lit.nodes.empty());
    std::vector<int> uses(lit.faces.size(), 0);
    std::vector<std::string> problems;
    // The result can be dropped because the call already checks the root's total against its
    // declared one.
    CountTreeFaces(lit, 0, uses, problems);
    int polyFaces = 0;
    for (const LitPolyEntity& poly : lit.polyEntities)
        polyFaces += poly.num_face;
    // Poly entity faces are numbered after the world's and stay out of the tree. Of 100 faces with
    // 6 on poly entities, 0 to 93 must be used once and 94 to 99 not at all.
    const size_t worldFaces = lit.faces.size() - polyFaces;
    for (size_t f = 0; f < uses.size(); f++)
        if (uses[f] != (f < worldFaces ? 1 : 0))
            problems.push_back("face " + std::to_string(f) + " is in the tree " +
                               std::to_string(uses[f]) + " times");
    std::string listed;
    // Lists at most ten problems, to keep the message readable when one mistake upsets many faces.
    for (size_t i = 0; i < problems.size() && i < 10; i++)
        listed += problems[i] + "\n";
    EXPECT_TRUE(problems.empty()) << problems.size() << " problems, the first:\n" << listed;
}

TEST_P(TinyLevelMap, BspNodesAreTheLitTreesNodes)
{
    // The map keeps the back range before the agree and disagree ranges.
    const int rangeOrder[4] = {0, 3, 1, 2};
    size_t at = Offset(OBM_BSP_NODES);
    // Node records are 44 bytes apart, of which the first 24 are compared here.
    for (size_t i = 0; i < lit.nodes.size(); i++, at += 44) {
        SCOPED_TRACE("node " + std::to_string(i));
        const LitNode& node = lit.nodes[i];
        EXPECT_EQ(ReadInt16(map, at), node.pos_child);
        EXPECT_EQ(ReadInt16(map, at + 2), node.neg_child);
        EXPECT_EQ(ReadInt16(map, at + 4), node.plane);
        EXPECT_EQ(ReadInt16(map, at + 6), node.faceNumChildren);
        // Each range is a start and a count, 4 bytes together. For k = 1 the map's bytes at 12 and
        // 14 are compared with the lit node's range 3.
        for (int k = 0; k < 4; k++) {
            EXPECT_EQ(ReadInt16(map, at + 8 + 4 * k), node.faceStart[rangeOrder[k]]);
            EXPECT_EQ(ReadInt16(map, at + 10 + 4 * k), node.faceNum[rangeOrder[k]]);
        }
    }
}

TEST_P(TinyLevelMap, PolyEntityFacesComeLastInEntityOrder)
{
    int faces = 0;
    for (const LitPolyEntity& poly : lit.polyEntities)
        faces += poly.num_face;
    ASSERT_GT(faces, 0) << "the door has faces";
    // The first poly entity face follows the last world face.
    int next = static_cast<int>(lit.faces.size()) - faces;
    size_t at = Offset(OBM_POLY_ENTITIES);
    for (const LitPolyEntity& poly : lit.polyEntities) {
        // An entity without faces has start 0, not the running index, and leaves that index
        // unchanged for the next one.
        EXPECT_EQ(poly.start_face, poly.num_face ? next : 0);
        next += poly.num_face;
        EXPECT_EQ(ReadInt16(map, at), poly.start_face);
        EXPECT_EQ(ReadInt16(map, at + 2), poly.num_face);
        at += 4;
    }
}

// A field of the shared pair records: the text, then zero bytes.
std::string PairField(const std::string& text)
{
    std::string field = text;
    // Pads to 32 bytes with zeros, but also cuts longer text, and a text of exactly 32 characters
    // gets no closing zero.
    field.resize(32, '\0');
    return field;
}

TEST_P(TinyLevelMap, ActorsReferToTheSharedPairs)
{
    SharedPairs shared = ShareActorPairs(lit);
    ASSERT_FALSE(shared.pairs.empty()) << "the door and the player start have pairs of their own";
    size_t at = Offset(OBM_KEY_VALUES);
    for (const auto& [key, value] : shared.pairs) {
        // A pair is two 32-byte fields, and both must lie within the map before strings are built
        // from them.
        ASSERT_LE(at + 64, map.size());
        // The whole field is compared, so stray bytes after the text count as a difference.
        EXPECT_EQ(std::string(map.begin() + at, map.begin() + at + 32), PairField(key));
        EXPECT_EQ(std::string(map.begin() + at + 32, map.begin() + at + 64), PairField(value));
        at += 64;
    }
    at = Offset(OBM_ACTORS);
    for (size_t a = 0; a < lit.actors.size(); a++) {
        SCOPED_TRACE("actor " + std::to_string(a));
        const KeyPairs& pairs = lit.actors[a];
        // Gives the first match for a key, or an empty string if the actor lacks it.
        auto value = [&](const char* key) -> std::string {
            for (const auto& [k, v] : pairs)
                if (k == key)
                    return v;
            return "";
        };
        // Only polyentity actors carry an index, read from their own pairs; the rest must hold -1.
        const int poly =
            value("classname") == "polyentity" ? std::atoi(value("polyentityindex").c_str()) : -1;
        EXPECT_EQ(ReadInt32(map, at), poly);
        float origin[3] = {0, 0, 0};
        // An actor without an origin gives empty text, from which no number can be read, so it
        // fails here.
        ASSERT_EQ(
            std::sscanf(value("origin").c_str(), "%f %f %f", &origin[0], &origin[1], &origin[2]),
            3);
        for (int k = 0; k < 3; k++)
            EXPECT_FLOAT_EQ(ReadFloat32(map, at + 4 + 4 * k), origin[k]);
        const std::vector<int>& indices = shared.actorIndices[a];
        // Fatal, because the count sets the length of the record: 20 bytes plus 4 per index, or 32
        // for three pairs.
        ASSERT_EQ(ReadInt32(map, at + 16), static_cast<int>(indices.size()));
        for (size_t i = 0; i < indices.size(); i++)
            EXPECT_EQ(ReadInt32(map, at + 20 + 4 * i), indices[i]);
        at += 20 + 4 * indices.size();
    }
    // The last actor must end where the poly entity section begins.
    EXPECT_EQ(at, static_cast<size_t>(Offset(OBM_POLY_ENTITIES)));
}

// Every test above runs once per case, so the layout is checked both with whole faces and with
// split ones.
const MapCase MAP_CASES[] = {{"Defaults", {}}, {"SplitFaces", {"-l100"}}};

INSTANTIATE_TEST_SUITE_P(Lighting, TinyLevelMap, ::testing::ValuesIn(MAP_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
