// The road of a level through the built programs: a generated tiny level
// is compiled to a BSP table file, lit, and converted to an OBM map. The map
// is then checked against the lit world and its companion: every offset
// lies inside the file, the sections follow one another without a gap, and
// every face's light data is the companion record its light map names.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "obmread.h"
#include "runtool.h"
#include "tablelib.h"

namespace {

// The programs the road needs besides mapcook, in the order they run.
const char* const kRoadTools[] = {"levelgen", "bspbuild", "lixbake", "mapcook"};

// Cells of one table of the lit world, read by column name.
struct LitTableCells {
    // May be null, in which case Rows counts 0. The wrapper only borrows the table and frees
    // nothing.
    TR_Table* table;

    int Rows() const { return table ? TR_GetNumRows(table) : 0; }
    // Looks the column up by name on each call, so the order of columns in the table does not
    // matter. A missing column or cell throws rather than returning 0, which a test could take for
    // a real value.
    int Int(int row, const char* column) const
    {
        int index = -1;
        if (!TR_FindColumn(table, column, &index))
            throw std::runtime_error(std::string("lit world table lacks ") + column);
        int value = 0;
        if (!TR_GetRowTokenInt(table, row, index, &value))
            throw std::runtime_error(std::string("lit world row lacks ") + column);
        return value;
    }
};

// A companion record as the index table of the lit world places it.
struct CompanionRecord {
    // A byte range in the companion: start 6 with length 16 covers bytes 6 to 21.
    int start, length;
};

// Googletest makes a new fixture object and calls SetUp for every test, so the whole chain of
// programs runs again each time. The tests then compare two sides: obm holds the map as read back,
// while lit, records and companion hold the world it was made from.
class RoadTest : public ::testing::Test {
protected:
    TempDir dir;
    ObmFile obm;
    TR_Entity* entities = nullptr;
    // Found by searching from entities, so it is valid only as long as that list is.
    TR_Entity* lit = nullptr;
    // Kept in the row order of the index table, because the lit tables name a record by its row
    // number.
    std::vector<CompanionRecord> records;
    std::vector<uint8_t> companion;

    // Collects the names of all missing programs first, so that one skip message lists them
    // together. GTEST_SKIP returns from here, and googletest then leaves out the test body.
    void SetUp() override
    {
        std::string missing;
        for (const char* tool : kRoadTools)
            if (!ToolBuilt(tool))
                missing += std::string(missing.empty() ? "" : ", ") + tool;
        if (!missing.empty())
            GTEST_SKIP() << "not built (TOOLS leaves them out): " << missing;

        // Each program reads the file the one before it wrote, so the order is fixed. mapcook is
        // given only its input, and its map is looked for beside it as tiny.obm.
        Run("levelgen", {"-p", "tiny", dir.Path("tiny.tn1")});
        Run("bspbuild", {dir.Path("tiny.tn1"), dir.Path("tiny.tn2")});
        Run("lixbake", {dir.Path("tiny.tn2"), dir.Path("tiny.tn3")});
        Run("mapcook", {dir.Path("tiny.tn3")});
        // A fatal assertion inside Run leaves only Run, so SetUp has to ask for the failure itself
        // before it opens files that may not exist.
        if (HasFatalFailure())
            return;
        obm = ReadObm(dir.Path("tiny.obm"));

        entities = LoadTRIFile(dir.Path("tiny.tn3").c_str());
        lit = TR_FindEntity(entities, "bsp-faces-light", nullptr);
        ASSERT_NE(lit, nullptr);
        ReadCompanion();
    }

    // Does nothing once a fatal failure is recorded. When bspbuild fails, for instance, the
    // lixbake and mapcook calls return at once and the report shows the first cause alone.
    void Run(const char* tool, const std::vector<std::string>& args)
    {
        if (HasFatalFailure())
            return;
        ToolRun run = RunTool(tool, args);
        ASSERT_EQ(run.status, 0) << tool << " failed:\n" << run.output;
    }

    // Needs lit to be set. The index table is recognised by its name starting with '!', and the
    // loop stops at the first such table. Its rows say where each record lies in the companion
    // file read at the end.
    void ReadCompanion()
    {
        TR_Table* index = nullptr;
        for (TR_Table* t = TR_NextTable(TR_GetTables(lit)); t && !index; t = TR_NextTable(t))
            if (t->name && t->name[0] == '!')
                index = t;
        ASSERT_NE(index, nullptr);
        LitTableCells cells{index};
        for (int row = 0; row < cells.Rows(); row++)
            records.push_back({cells.Int(row, "start"), cells.Int(row, "length")});
        companion = ReadBytes(dir.Path("tiny.tb3"));
    }

    // A name that yields a null table gives 0 rows, which the count checks then report as a
    // mismatch.
    LitTableCells Table(const char* name) { return LitTableCells{TR_FindTable(lit, name)}; }

    // The bytes of companion record `bin`, empty when it names none.
    std::vector<uint8_t> Record(int bin) const
    {
        // The row number comes from the lit world, so it is checked before it is used as an index.
        if (bin < 0 || bin >= static_cast<int>(records.size()))
            return {};
        const CompanionRecord& r = records[bin];
        // A record may end exactly at the end of the companion, hence the test for greater than
        // and not for equality.
        if (r.start < 0 || r.start + r.length > static_cast<int>(companion.size()))
            return {};
        return std::vector<uint8_t>(
            companion.begin() + r.start, companion.begin() + r.start + r.length);
    }

    // The `count` bytes of the map at `offset`, empty when they run past its end.
    std::vector<uint8_t> MapBytes(int offset, int count) const
    {
        if (offset < 0 || count < 0 || offset + count > static_cast<int>(obm.bytes.size()))
            return {};
        return std::vector<uint8_t>(obm.bytes.begin() + offset, obm.bytes.begin() + offset + count);
    }

    // Counts what the map should hold as actors: entities of class actor and also of class
    // polyentity. Other classes, such as worldspawn, are not counted.
    int ActorEntities() const
    {
        int count = 0;
        for (TR_Entity* e = TR_NextEntity(entities); e; e = TR_NextEntity(e)) {
            char* className = nullptr;
            TR_GetEntityKeyValue(e, "classname", &className);
            if (className &&
                (std::strcmp(className, "actor") == 0 || std::strcmp(className, "polyentity") == 0))
                count++;
            // The key's value is released here on every pass. It stays null when no classname was
            // found, and free accepts null.
            std::free(className);
        }
        return count;
    }
};

TEST_F(RoadTest, SectionsFollowOneAnotherInsideTheFile)
{
    // The checks below form a chain: each section has to start where the one before it ends, which
    // is its offset plus record size times count. A gap or an overlap therefore fails at the first
    // offset it shifts.
    const ObmHeaderRead& h = obm.header;
    EXPECT_EQ(h.magic, "OBM ");
    EXPECT_EQ(h.major, 10);
    EXPECT_EQ(h.minor, 5);
    EXPECT_EQ(h.fileSize, static_cast<int>(obm.bytes.size()));
    EXPECT_EQ(h.end, -1);

    // The lit room holds one of everything the map has a section for.
    EXPECT_EQ(h.textureCount, Table("textures").Rows());
    EXPECT_EQ(h.vertexCount, Table("world_vertices").Rows());
    EXPECT_EQ(h.planeCount, Table("planes").Rows());
    EXPECT_EQ(h.textureSystemCount, Table("texture_systems").Rows());
    EXPECT_EQ(h.faceCount, Table("faces").Rows());
    EXPECT_EQ(h.bspNodeCount, Table("BspNodes").Rows());
    EXPECT_EQ(h.polyEntityCount, Table("PolyEntities").Rows());
    EXPECT_EQ(h.dimmerCount, Table("Dimmers").Rows());
    EXPECT_EQ(h.dimmerMapCount, Table("DimmerMaps").Rows());
    EXPECT_EQ(h.actorCount, ActorEntities());
    // An empty section would let the offset and index checks pass without testing anything, so
    // each count has to be above zero.
    for (int count : {h.textureCount, h.keyValueCount, h.vertexCount, h.planeCount, h.faceCount,
                      h.textureSystemCount, h.bspNodeCount, h.actorCount, h.polyEntityCount,
                      h.dimmerCount, h.dimmerMapCount})
        EXPECT_GT(count, 0);

    // The header is 4 bytes of magic, two 2-byte version numbers and 25 four-byte fields: 4 + 4 +
    // 100 = 108.
    EXPECT_EQ(h.textureOffset, 108);
    EXPECT_EQ(h.keyValueOffset, h.textureOffset + 32 * h.textureCount);
    EXPECT_EQ(h.vertexOffset, h.keyValueOffset + 64 * h.keyValueCount);
    EXPECT_EQ(h.planeOffset, h.vertexOffset + 12 * h.vertexCount);
    EXPECT_EQ(h.textureSystemOffset, h.planeOffset + 16 * h.planeCount);
    EXPECT_EQ(h.faceOffset, h.textureSystemOffset + 24 * h.textureSystemCount);
    // Face records differ in length, so no fixed size can be multiplied here. The reader notes
    // where it stopped after the last face, and does the same for the actors.
    EXPECT_EQ(h.bspNodeOffset, obm.facesEnd);
    EXPECT_EQ(h.actorOffset, h.bspNodeOffset + 44 * h.bspNodeCount);
    EXPECT_EQ(h.polyEntityOffset, obm.actorsEnd);
    EXPECT_EQ(h.dimmerOffset, h.polyEntityOffset + 4 * h.polyEntityCount);
    EXPECT_EQ(h.dimmerMapOffset, h.dimmerOffset + 36 * h.dimmerCount);
    EXPECT_EQ(h.lightDataOffset, h.dimmerMapOffset + 8 * h.dimmerMapCount);

    int64_t lightBytes = 0;
    for (const ObmFaceRead& face : obm.faces) {
        // The dimmer count is stored negated, so -1 means one dimmer. Each corner takes 2 bytes of
        // index and 3 of colour, plus 3 for each dimmer. Four corners and one dimmer give 42 + 20
        // + 12 = 74 bytes.
        const int n = face.vertexCount, d = -face.dimmers;
        EXPECT_EQ(face.size, 42 + 5 * n + 3 * n * d) << "face at " << face.offset;
        lightBytes += face.samplesU * face.samplesV;
    }
    int64_t dimmerBytes = 0;
    for (const ObmDimmerMapRead& map : obm.dimmerMaps) {
        // These two are fatal checks because the value is used as an index into the faces on the
        // next line.
        ASSERT_GE(map.lightMap, 0);
        ASSERT_LT(map.lightMap, h.faceCount);
        dimmerBytes += obm.faces[map.lightMap].samplesU * obm.faces[map.lightMap].samplesV;
    }
    // Light data is the last section, with one byte per sample. The samples of the faces and of
    // the dimmer maps together must reach exactly to the end of the file.
    EXPECT_EQ(h.fileSize, h.lightDataOffset + lightBytes + dimmerBytes);
}

TEST_F(RoadTest, FaceLightDataIsTheRecordItsLightMapNames)
{
    LitTableCells lightMaps = Table("light_maps");
    // One light map row per face lets the same i index both lists in the loop.
    ASSERT_EQ(lightMaps.Rows(), obm.header.faceCount);
    // Runs along the light data as the faces are visited. Faces of 2 by 3 and then 4 by 4 samples
    // put the third face 6 + 16 = 22 bytes after the start.
    int expected = obm.header.lightDataOffset;
    for (int i = 0; i < obm.header.faceCount; i++) {
        const ObmFaceRead& face = obm.faces[i];
        EXPECT_EQ(face.samplesU, lightMaps.Int(i, "samples_u")) << "face " << i;
        EXPECT_EQ(face.samplesV, lightMaps.Int(i, "samples_v")) << "face " << i;
        const int count = face.samplesU * face.samplesV;
        // Light maps are stored in face order, one after another.
        EXPECT_EQ(face.lightData, expected) << "face " << i;
        EXPECT_GE(face.lightData, obm.header.lightDataOffset) << "face " << i;
        EXPECT_LE(face.lightData + count, obm.header.fileSize) << "face " << i;
        std::vector<uint8_t> record = Record(lightMaps.Int(i, "ostr_bin"));
        // Must come before the bytes are compared: Record and MapBytes both return an empty vector
        // for a bad range, and two empty vectors would compare equal.
        ASSERT_EQ(static_cast<int>(record.size()), count) << "face " << i;
        EXPECT_EQ(MapBytes(face.lightData, count), record) << "face " << i;
        expected += count;
    }
}

TEST_F(RoadTest, DimmerMapDataIsItsOwnRecord)
{
    LitTableCells dimmerMaps = Table("DimmerMaps");
    // Equal sizes are required first, since i indexes both the map's list and the table's rows.
    ASSERT_EQ(static_cast<int>(obm.dimmerMaps.size()), dimmerMaps.Rows());
    for (int i = 0; i < dimmerMaps.Rows(); i++) {
        const ObmDimmerMapRead& map = obm.dimmerMaps[i];
        EXPECT_EQ(map.lightMap, dimmerMaps.Int(i, "light_map")) << "dimmer map " << i;
        EXPECT_EQ(map.dimmer, dimmerMaps.Int(i, "dimmer")) << "dimmer map " << i;
        // A dimmer map has no sample counts of its own. It takes those of the face whose light map
        // it belongs to.
        const ObmFaceRead& face = obm.faces[map.lightMap];
        const int count = face.samplesU * face.samplesV;
        EXPECT_GE(map.dataOffset, obm.header.lightDataOffset) << "dimmer map " << i;
        EXPECT_LE(map.dataOffset + count, obm.header.fileSize) << "dimmer map " << i;
        std::vector<uint8_t> record = Record(dimmerMaps.Int(i, "bin_index"));
        ASSERT_EQ(static_cast<int>(record.size()), count) << "dimmer map " << i;
        EXPECT_EQ(MapBytes(map.dataOffset, count), record) << "dimmer map " << i;
    }
}

// Checks that the numbers by which records refer to each other stay below the count of the section
// they point into. A corner, for example, must be a vertex from 0 to vertexCount - 1.
TEST_F(RoadTest, IndicesNameRecordsOfTheMap)
{
    const ObmHeaderRead& h = obm.header;
    for (int i = 0; i < h.faceCount; i++) {
        const ObmFaceRead& face = obm.faces[i];
        EXPECT_GE(face.plane, 0);
        EXPECT_LT(face.plane, h.planeCount) << "face " << i;
        EXPECT_GE(face.textureSystem, 0);
        EXPECT_LT(face.textureSystem, h.textureSystemCount) << "face " << i;
        EXPECT_GE(face.texture, 0);
        EXPECT_LT(face.texture, h.textureCount) << "face " << i;
        EXPECT_GE(face.vertexCount, 3) << "face " << i;
        for (int vertex : face.vertices) {
            EXPECT_GE(vertex, 0) << "face " << i;
            EXPECT_LT(vertex, h.vertexCount) << "face " << i;
        }
    }
    for (int i = 0; i < h.bspNodeCount; i++) {
        const auto& s = obm.bspNodes[i].shorts;
        // The first two shorts are the child nodes, and -1 is the only value allowed that is not a
        // node index.
        for (int child : {s[0], s[1]}) {
            EXPECT_GE(child, -1) << "node " << i;
            EXPECT_LT(child, h.bspNodeCount) << "node " << i;
        }
        // front, back, agree, disagree ranges
        for (int k = 4; k < 12; k += 2) {
            // From index 4 on, the shorts are pairs of first face and number of faces. A range may
            // end exactly at faceCount: start 3 with 2 faces is valid when there are 5.
            EXPECT_GE(s[k], 0) << "node " << i;
            EXPECT_GE(s[k + 1], 0) << "node " << i;
            EXPECT_LE(s[k] + s[k + 1], h.faceCount) << "node " << i;
        }
    }
    // The tree holds the world faces; the poly entities' faces follow them.
    int polyFaces = 0;
    for (const auto& poly : obm.polyEntities) {
        // The pair is the first face and the number of faces.
        EXPECT_LE(poly[0] + poly[1], h.faceCount);
        polyFaces += poly[1];
    }
    // Node 0 is the root, and its short 3 counts the faces of the whole tree.
    EXPECT_EQ(obm.bspNodes[0].shorts[3], h.faceCount - polyFaces);
    for (const ObmDimmerRead& dimmer : obm.dimmers)
        EXPECT_LE(dimmer.startDimmerMap + dimmer.numDimmerMap, h.dimmerMapCount);
    for (const ObmActorRead& actor : obm.actors) {
        // Here too -1 is allowed, for an actor without a poly entity.
        EXPECT_GE(actor.poly, -1);
        EXPECT_LT(actor.poly, h.polyEntityCount);
        for (int pair : actor.keyValues) {
            EXPECT_GE(pair, 0);
            EXPECT_LT(pair, h.keyValueCount);
        }
    }
}

} // namespace
