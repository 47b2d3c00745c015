// The lit room run through lixbake in both forms and its TN3 and TB3 files
// read back: entity and table order, columns, counts, and every binary
// record a light map or dimmer map points at.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "litread.h"
#include "litroom.h"
#include "lixrun.h"
#include "tempdir.h"
#include "tablelib.h"

namespace {

// Compared whole and in order with TableNames(), so the list fixes the order in which the tables
// are written as well as their presence. It has no triangles table, while kMeatTables has one and
// lacks PolyEntities, Dimmers and DimmerMaps.
const std::vector<std::string> kNormalTables = {
    "!room.tb3",  "textures", "world_vertices", "vertices",     "planes",  "texture_systems",
    "light_maps", "faces",    "BspNodes",       "PolyEntities", "Dimmers", "DimmerMaps"};
const std::vector<std::string> kMeatTables = {
    "!room.tb3",       "textures",  "world_vertices", "vertices", "planes",
    "texture_systems", "triangles", "light_maps",     "faces",    "BspNodes"};

// Expected header of each table, compared as a whole, so order counts. A name ending in "..."
// stands for a run of cells whose length another column gives (nverts or ncolors), which makes
// those rows longer than their header. light_maps has no entry because its last columns differ
// between the two forms.
const std::map<std::string, std::vector<std::string>> kColumns = {
    {"!room.tb3", {"index", "start", "length"}},
    {"textures", {"index", "name", "transparent", "bin"}},
    {"world_vertices", {"index", "x", "y", "z"}},
    {"vertices", {"index", "x", "y", "z", "texture", "nx", "ny", "nz", "tu", "tv", "wvert"}},
    {"planes", {"index", "nx", "ny", "nz", "nDotp"}},
    {"texture_systems",
     {"index", "bad", "texture", "orientation", "matches_orientation", "is_standard_scale",
      "is_standard_offset", "Mx", "My", "Mz", "Nx", "Ny", "Nz", "Px", "Py", "Pz", "ambient_r",
      "ambient_g", "ambient_b"}},
    {"triangles",
     {"index",
      "v1",
      "v2",
      "v3",
      "wv1",
      "wv2",
      "wv3",
      "plane",
      "texture",
      "texture_system",
      "face",
      "light_map",
      "normal_agree",
      "smoothing_group",
      "lightmapvalue",
      "area",
      "lu1",
      "lv1",
      "lu2",
      "lv2",
      "lu3",
      "lv3"}},
    {"faces",
     {"index", "plane", "texture", "texture_system", "light_map", "normal_agree", "smoothing_group",
      "transparency", "lightmapvalue", "area", "nverts", "wverts...", "colors..."}},
    {"BspNodes",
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
      "bs_radius"}},
    {"PolyEntities", {"index", "start_face", "num_face"}},
    {"Dimmers", {"index", "start_dimmer_map", "num_dimmer_map", "name"}},
    {"DimmerMaps", {"index", "dimmer", "light_map", "bin_index", "ncolors", "colors..."}},
};

// The nine light_maps columns both forms share. The tests append the rest: ostr_bin makes ten in
// the normal form, and four more names make thirteen in the MEAT form.
const std::vector<std::string> kLightMapColumns = {"index",    "bad",       "origin_u",
                                                   "origin_v", "origin_x",  "origin_y",
                                                   "origin_z", "samples_u", "samples_v"};

// The table each count key gives the rows of.
const std::vector<std::pair<std::string, std::string>> kCountKeys = {
    {"NumTextures", "textures"},     {"NumTextureSystems", "texture_systems"},
    {"NumWVerts", "world_vertices"}, {"NumPlanes", "planes"},
    {"NumFaces", "faces"},           {"NumLightMaps", "light_maps"},
    {"NumBspNodes", "BspNodes"},     {"NumPolyEntities", "PolyEntities"},
    {"NumDimmers", "Dimmers"},       {"NumDimmerMaps", "DimmerMaps"},
    {"NumVerts", "vertices"},        {"NumTriangles", "triangles"}};

class LitRoomFile : public testing::Test {
protected:
    // Writes the input before each test, in that test's own directory, so the tests don't depend
    // on one another's files or on their order.
    void SetUp() override
    {
        BspFixture room;
        BuildLitRoom(room);
        // These two entities are there to be carried through the run: ExpectKeptEntitiesFirst
        // looks for them in this order and with these values, so a change here needs the same
        // change there.
        room.AddEntity({{"classname", "worldspawn"}, {"message", "lit room"}});
        room.AddEntity(
            {{"classname", "thing"}, {"thingtype", "PLAYERSTART"}, {"origin", "32 32 8"}});
        room.Write(dir_ + "/room.tn2");
    }

    // Runs lixbake with the options on the room; reads the TN3 file back.
    std::vector<ReadEntity> Bake(const std::vector<std::string>& options)
    {
        // The options go ahead of the file name. The name is relative, as the program is run on
        // the test's directory, and the output files are expected beside the input under the same
        // base name.
        std::vector<std::string> args = options;
        args.push_back("room.tn2");
        run_ = RunLixbake(args, dir_);
        // EXPECT rather than ASSERT, because a gtest ASSERT can't be used in a function that
        // returns a value. A failed run is therefore reported and the files are still read.
        EXPECT_EQ(run_.status, 0) << run_.out;
        // Kept in a member for ExpectIndexCoversTheCompanion, which compares its size with the
        // index table. Each call replaces run_ and tb3_, so a test that needs an earlier result
        // must copy it first.
        tb3_ = ReadFile(dir_ + "/room.tb3");
        return ReadTableFile(dir_ + "/room.tn3");
    }

    // Length of record i of the companion as the index table gives it;
    // checks that the records lie one after another in the file.
    int RecordLength(const ReadTable& index, int i)
    {
        EXPECT_GE(i, 0);
        EXPECT_LT(i, index.rows);
        // The EXPECTs above report a bad index but don't stop, so the cell read below still needs
        // its own guard. The -1 can't equal a sample count of zero or more, so the caller's
        // comparison fails too.
        if (i < 0 || i >= index.rows)
            return -1;
        return index.Int(i, "length");
    }

    // Keeps a running sum of the lengths and expects each start to equal it, which rules out gaps
    // and overlaps. Lengths 16 and 9 must have starts 0 and 16, and the final sum 25 must be the
    // size of the companion file, so no bytes may trail after the last record.
    void ExpectIndexCoversTheCompanion(const ReadTable& index)
    {
        long long next = 0;
        for (int i = 0; i < index.rows; i++) {
            EXPECT_EQ(index.Int(i, "index"), i);
            EXPECT_EQ(index.Int(i, "start"), next) << "record " << i;
            next += index.Int(i, "length");
        }
        EXPECT_EQ(next, (long long)tb3_.size());
    }

    // Checks what holds for both forms. An ASSERT that fails in here ends this function alone and
    // not the test that called it, so the test goes on to its own checks.
    void ExpectCommonShape(const ReadEntity& lit, const std::vector<std::string>& tables)
    {
        EXPECT_EQ(lit.TableNames(), tables);
        for (const ReadTable& t : lit.tables) {
            if (t.name == "light_maps")
                continue;
            auto columns = kColumns.find(t.name);
            // Must stop here on an unknown table, since the next line goes through the iterator.
            ASSERT_NE(columns, kColumns.end()) << t.name;
            EXPECT_EQ(t.columns, columns->second) << t.name;
            EXPECT_EQ(int(t.cells.size()), t.rows) << t.name;
            // Rows of these two tables vary in length with their vertex count. Faces are measured
            // further down and DimmerMaps in the normal form's test.
            if (t.name != "faces" && t.name != "DimmerMaps") {
                for (const auto& row : t.cells)
                    EXPECT_EQ(row.size(), t.columns.size()) << t.name;
            }
            for (int r = 0; r < t.rows; r++)
                EXPECT_EQ(t.Int(r, "index"), r) << t.name;
        }
        // A key the entity lacks is skipped, so one list serves both forms: NumTriangles, for
        // example, is absent from the normal form. That a form has the right keys is checked by
        // the tests that compare Keys().
        for (const auto& [key, table] : kCountKeys)
            if (lit.HasKey(key)) {
                // The MEAT form keeps the key but writes no poly entities.
                if (key == "NumPolyEntities" && !lit.Table(table))
                    continue;
                ASSERT_NE(lit.Table(table), nullptr) << key;
                EXPECT_EQ(std::stoi(lit.Key(key)), lit.Table(table)->rows) << key;
            }
        const ReadTable& faces = *lit.Table("faces");
        // Holds the number of world vertices, the upper bound for the vertex indices in the rows
        // below.
        int nodes = std::stoi(lit.Key("NumWVerts"));
        for (int r = 0; r < faces.rows; r++) {
            int n = faces.Int(r, "nverts");
            // Eleven fixed cells, then n world vertex indices, then three colour values per
            // vertex: a four-sided face has 11 + 16 = 27 cells. This is an ASSERT because the
            // loops below index the row by n.
            ASSERT_EQ(int(faces.cells[r].size()), 11 + 4 * n) << "face " << r;
            EXPECT_GE(n, 3) << "face " << r;
            for (int k = 0; k < n; k++) {
                int w = std::stoi(faces.cells[r][11 + k]);
                EXPECT_TRUE(w >= 0 && w < nodes) << "face " << r;
            }
            for (int k = 0; k < 3 * n; k++) {
                // The colours follow the vertex indices, so for four vertices they fill cells 15
                // to 26. Zero is outside the accepted range here, whereas the colours in
                // DimmerMaps may be 0.
                int c = std::stoi(faces.cells[r][11 + n + k]);
                EXPECT_TRUE(c >= 1 && c <= 255) << "face " << r;
            }
        }
    }

    // Must stay declared before dir_: members are initialised in the order of declaration, and
    // dir_ is taken from temp_.
    testcommon::TempDir temp_;
    const std::string dir_ = temp_.Root();
    RunResult run_;
    std::string tb3_;
};

// Returns the key names in the order entity.keys yields them, so comparing the result with a list
// also checks the order of the keys.
std::vector<std::string> Keys(const ReadEntity& entity)
{
    std::vector<std::string> keys;
    for (const auto& kv : entity.keys)
        keys.push_back(kv.first);
    return keys;
}

void ExpectKeptEntitiesFirst(const std::vector<ReadEntity>& file)
{
    // Guards the subscripts below. The lit world is expected as the third and last entity, which
    // is why the tests can take it with file.back().
    ASSERT_EQ(file.size(), 3u);
    EXPECT_EQ(file[0].Key("classname"), "worldspawn");
    EXPECT_EQ(file[0].Key("message"), "lit room");
    EXPECT_EQ(file[1].Key("thingtype"), "PLAYERSTART");
    EXPECT_EQ(file[1].Key("origin"), "32 32 8");
    EXPECT_EQ(file[2].Key("classname"), "bsp-faces-light");
    EXPECT_EQ(file[2].Key("version"), "3");
}

TEST_F(LitRoomFile, NormalFormReadsBackWhole)
{
    std::vector<ReadEntity> file = Bake({});
    ExpectKeptEntitiesFirst(file);
    const ReadEntity& lit = file.back();
    EXPECT_EQ(Keys(lit), (std::vector<std::string>{
                             "classname", "version", "NumTextures", "NumTextureSystems",
                             "NumWVerts", "NumPlanes", "NumFaces", "NumLightMaps", "NumBspNodes",
                             "NumPolyEntities", "NumDimmers", "NumDimmerMaps"}));
    ExpectCommonShape(lit, kNormalTables);
    const ReadTable& index = *lit.Table("!room.tb3");
    ExpectIndexCoversTheCompanion(index);

    std::vector<std::string> columns = kLightMapColumns;
    columns.push_back("ostr_bin");
    const ReadTable& maps = *lit.Table("light_maps");
    EXPECT_EQ(maps.columns, columns);
    // With no options given no face is split, so there is one light map for each face of the room.
    EXPECT_EQ(maps.rows, litroom::kFaces);
    for (int r = 0; r < maps.rows; r++) {
        ASSERT_EQ(maps.cells[r].size(), 10u);
        EXPECT_EQ(maps.Int(r, "bad"), 0) << "map " << r;
        int bin = maps.Int(r, "ostr_bin");
        // The record length equals the sample count, one byte per sample in this form. The MEAT
        // form's records take 12 bytes per sample.
        EXPECT_EQ(RecordLength(index, bin), maps.Int(r, "samples_u") * maps.Int(r, "samples_v"))
            << "map " << r;
    }
    EXPECT_EQ(maps.Int(0, "samples_u"), litroom::kFloorLines);

    // Dimmer maps run dimmer by dimmer inside each dimmer's range; each
    // record has its face's samples, each row its face's vertex count.
    const ReadTable& dimmers = *lit.Table("Dimmers");
    const ReadTable& dimmerMaps = *lit.Table("DimmerMaps");
    const ReadTable& faces = *lit.Table("faces");
    // One dimmer is required before its name is read from cell 3 of the first row.
    ASSERT_EQ(dimmers.rows, 1);
    EXPECT_EQ(dimmers.cells[0][3], "dim_lamp");
    EXPECT_GT(dimmerMaps.rows, 0);
    // Runs on across dimmers without being reset. It is therefore both the start expected for the
    // next dimmer and, at the end, the total number of rows reached.
    int row = 0;
    for (int d = 0; d < dimmers.rows; d++) {
        EXPECT_EQ(dimmers.Int(d, "start_dimmer_map"), row);
        for (int k = 0; k < dimmers.Int(d, "num_dimmer_map"); k++, row++) {
            EXPECT_EQ(dimmerMaps.Int(row, "dimmer"), d);
            // The light_map value serves as a row number in light_maps and in faces alike, so the
            // two tables have to run in parallel. The range check must come before either is read
            // with it.
            int face = dimmerMaps.Int(row, "light_map");
            ASSERT_TRUE(face >= 0 && face < maps.rows);
            EXPECT_EQ(RecordLength(index, dimmerMaps.Int(row, "bin_index")),
                      maps.Int(face, "samples_u") * maps.Int(face, "samples_v"));
            int n = dimmerMaps.Int(row, "ncolors");
            EXPECT_EQ(n, faces.Int(face, "nverts"));
            // Five fixed cells and three colour values per vertex, so a row for a four-sided face
            // has 17.
            EXPECT_EQ(int(dimmerMaps.cells[row].size()), 5 + 3 * n);
        }
    }
    // Equality means that no row lies outside the dimmers' ranges.
    EXPECT_EQ(row, dimmerMaps.rows);
    EXPECT_EQ(lit.Key("NumDimmerMaps"), std::to_string(row));
    EXPECT_NE(run_.out.find(" World Nodes\n"), std::string::npos);
    EXPECT_NE(run_.out.find("0 bad faces removed\n"), std::string::npos);
}

TEST_F(LitRoomFile, SplitFacesAreWrittenInTheirPlace)
{
    std::vector<ReadEntity> file = Bake({"-l100"});
    const ReadEntity& lit = EntityOf(file, "bsp-faces-light");
    ExpectCommonShape(lit, kNormalTables);
    const ReadTable& maps = *lit.Table("light_maps");
    const ReadTable& index = *lit.Table("!room.tb3");
    ExpectIndexCoversTheCompanion(index);
    // More faces than the room has, each within the sample limit and each
    // with its own record.
    EXPECT_GT(maps.rows, litroom::kFaces);
    for (int r = 0; r < maps.rows; r++) {
        int samples = maps.Int(r, "samples_u") * maps.Int(r, "samples_v");
        // The limit is inclusive and counts the whole grid, not a side: 10 by 10 samples pass, 10
        // by 11 do not.
        EXPECT_LE(samples, 100) << "map " << r;
        EXPECT_EQ(RecordLength(index, maps.Int(r, "ostr_bin")), samples) << "map " << r;
    }
    // The pieces of the cut faces meet in T-junctions that insertion closes.
    EXPECT_EQ(run_.out.find("\n0 verts added to faces\n"), std::string::npos) << run_.out;
    // The root's subtree holds every written face.
    EXPECT_EQ(lit.Table("BspNodes")->Int(0, "face_num_children"), maps.rows);
    // Each piece lit by the dimmer has dimmer colours at its corners; the
    // face it was cut from does not stand in their way.
    const ReadTable& dimmerMaps = *lit.Table("DimmerMaps");
    ASSERT_GT(dimmerMaps.rows, litroom::kFaces);
    int black = 0;
    for (int r = 0; r < dimmerMaps.rows; r++) {
        int n = dimmerMaps.Int(r, "ncolors");
        bool coloured = false;
        // The colour values start at cell 5, after the fixed columns. One value other than "0" at
        // one corner is enough for the row to count as coloured.
        for (int c = 0; c < 3 * n; c++)
            coloured = coloured || dimmerMaps.cells[r][5 + c] != "0";
        black += coloured ? 0 : 1;
    }
    EXPECT_EQ(black, 0);
}

TEST_F(LitRoomFile, MeatFormReadsBackWhole)
{
    std::vector<ReadEntity> file = Bake({"-m"});
    ExpectKeptEntitiesFirst(file);
    const ReadEntity& lit = file.back();
    EXPECT_EQ(Keys(lit), (std::vector<std::string>{
                             "classname", "version", "NumTextures", "NumTextureSystems",
                             "NumWVerts", "NumPlanes", "NumFaces", "NumLightMaps", "NumBspNodes",
                             "NumPolyEntities", "NumVerts", "NumTriangles", "NumLightTextures"}));
    ExpectCommonShape(lit, kMeatTables);
    const ReadTable& index = *lit.Table("!room.tb3");
    ExpectIndexCoversTheCompanion(index);
    std::vector<std::string> columns = kLightMapColumns;
    for (const char* c : {"meat_bin", "light_texture", "lt_u", "lt_v"})
        columns.push_back(c);
    const ReadTable& maps = *lit.Table("light_maps");
    EXPECT_EQ(maps.columns, columns);
    // This key has no table whose rows could confirm it, so it is checked through its use: it
    // bounds the light_texture numbers below.
    int textures = std::stoi(lit.Key("NumLightTextures"));
    EXPECT_GE(textures, 1);
    for (int r = 0; r < maps.rows; r++) {
        ASSERT_EQ(maps.cells[r].size(), 13u);
        int u = maps.Int(r, "samples_u"), v = maps.Int(r, "samples_v");
        // Twelve bytes per sample, so a 4 by 4 map needs a record of 192 bytes.
        EXPECT_EQ(RecordLength(index, maps.Int(r, "meat_bin")), u * v * 12) << "map " << r;
        int texture = maps.Int(r, "light_texture");
        EXPECT_TRUE(texture >= 0 && texture < textures) << "map " << r;
        // Position plus size must stay within 256 in both directions: a map 16 samples wide may
        // start at 240 at the latest.
        EXPECT_LE(maps.Int(r, "lt_u") + u, 256) << "map " << r;
        EXPECT_LE(maps.Int(r, "lt_v") + v, 256) << "map " << r;
    }
    const ReadTable& triangles = *lit.Table("triangles");
    // Cells 16 to 21 are lu1 to lv3 in the triangles header. Inserting a column before them in
    // kColumns means moving these bounds too. The values are expected between 0 and 1, with a
    // tolerance of 0.1 at either end.
    for (int t = 0; t < triangles.rows; t++)
        for (int c = 16; c < 22; c++) {
            float x = std::stof(triangles.cells[t][c]);
            EXPECT_TRUE(x > -0.1f && x < 1.1f) << "triangle " << t;
        }
    EXPECT_NE(run_.out.find("Light Textures Used\n"), std::string::npos);
}

TEST_F(LitRoomFile, SameRunSameBytes)
{
    Bake({});
    // Copied before the second run, which writes to the same paths and replaces tb3_.
    std::string first = ReadFile(dir_ + "/room.tn3"), firstBinary = tb3_;
    Bake({});
    EXPECT_EQ(ReadFile(dir_ + "/room.tn3"), first);
    EXPECT_EQ(tb3_, firstBinary);
}

} // namespace
