// Every way a conversion stops: one message, exit status 1, and no OBM
// (neither a new one nor a half-written one; an older one survives).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "litroom.h"
#include "runtool.h"

namespace {

// The helpers stack up: ExpectWriteFailure puts the Outputting line before the message,
// ExpectFailure writes the fixture and puts the loading lines before that, and ExpectRunFails runs
// the program and compares its whole output. An unexpected extra line therefore fails a test just
// as a wrong message does.
class FatalTest : public ::testing::Test {
protected:
    TempDir dir;

    std::string Tn3() const { return dir.Path("room.tn3"); }

    // Converts the fixture and expects the loading lines, then `message`,
    // exit status 1 and no file besides the inputs.
    void ExpectFailure(const Tn3Fixture& fixture, const std::string& message,
                       const std::string& label)
    {
        WriteTn3(fixture, Tn3());
        ExpectRunFails(LoadingLines(Tn3()) + message, label);
    }

    // Expects no map at all afterwards, so it does not suit a test that starts with an older
    // room.obm in place; such a test runs the program itself.
    void ExpectRunFails(const std::string& output, const std::string& label)
    {
        ToolRun run = RunMapcook({Tn3()});
        EXPECT_EQ(run.status, 1) << label;
        EXPECT_EQ(run.output, output) << label;
        EXPECT_FALSE(FileExists(dir.Path("room.obm"))) << label;
        EXPECT_FALSE(FileExists(dir.Path("room.obm.part"))) << label;
    }

    // A failure while the map is being written.
    void ExpectWriteFailure(const Tn3Fixture& fixture, const std::string& message,
                            const std::string& label)
    {
        // The Outputting line comes once loading is done, so a case that passes here proves the
        // input was accepted and the writer refused it.
        ExpectFailure(
            fixture, "Outputting " + dir.Path("room.obm") + " OBM file\n" + message, label);
    }
};

// Three ways to have no usable lit world: another version, no version, and a classname that hides
// the entity although its tables are still in the file. Only the first gets the advice to rerun
// lixbake.
TEST_F(FatalTest, VersionAndLitWorldChecks)
{
    Tn3Fixture old = LitRoomFixture();
    SetLitKey(old, "version", "2");
    ExpectFailure(old, "OR_Load:  old tn3 file " + Tn3() + "  rerun lixbake\n\n", "version 2");

    Tn3Fixture unversioned = LitRoomFixture();
    DropLitKey(unversioned, "version");
    ExpectFailure(unversioned, "OR_Load:  bad tn3 file " + Tn3() + "\n\n", "no version");

    Tn3Fixture unlit = LitRoomFixture();
    SetLitKey(unlit, "classname", "worldspawn");
    ExpectFailure(unlit, "OR_Load:  bad tn3 file " + Tn3() + "\n\n", "no lit world");
}

struct ColumnCase {
    const char* table;
    const char* column;
    // Spelled out per column because it does not always repeat the name: pos_child is reported as
    // face_pos_child, matches_orientation with a space, bin_index as binIndex, and colors...
    // without its dots for DimmerMaps but with them for faces.
    const char* message;
};

// Renaming hides a column from the lookup while its cells stay where they are, so the rows keep
// their width and the missing name is the only thing wrong. Each case starts from a fresh fixture,
// so the renamed columns do not pile up.
TEST_F(FatalTest, EveryRequiredColumnIsNamedWhenMissing)
{
    const ColumnCase cases[] = {
        {"textures", "name", "Missing Column: name"},
        {"textures", "transparent", "Missing Column: transparent"},
        {"textures", "bin", "Missing Column: bin"},
        {"world_vertices", "x", "Missing Column: x"},
        {"world_vertices", "y", "Missing Column: y"},
        {"world_vertices", "z", "Missing Column: z"},
        {"planes", "nx", "Missing Column: nx"},
        {"planes", "ny", "Missing Column: ny"},
        {"planes", "nz", "Missing Column: nz"},
        {"planes", "nDotp", "Missing Column: nDotp"},
        {"texture_systems", "bad", "Missing Column: bad"},
        {"texture_systems", "texture", "Missing Column: texture"},
        {"texture_systems", "orientation", "Missing Column: orientation"},
        {"texture_systems", "matches_orientation", "Missing Column: matches orientation"},
        {"texture_systems", "is_standard_scale", "Missing Column: is_standard_scale"},
        {"texture_systems", "is_standard_offset", "Missing Column: is_standard_offset"},
        {"texture_systems", "Mx", "Missing Column: Mx"},
        {"texture_systems", "My", "Missing Column: My"},
        {"texture_systems", "Mz", "Missing Column: Mz"},
        {"texture_systems", "Nx", "Missing Column: Nx"},
        {"texture_systems", "Ny", "Missing Column: Ny"},
        {"texture_systems", "Nz", "Missing Column: Nz"},
        {"texture_systems", "Px", "Missing Column: Px"},
        {"texture_systems", "Py", "Missing Column: Py"},
        {"texture_systems", "Pz", "Missing Column: Pz"},
        {"faces", "plane", "Missing Column: plane"},
        {"faces", "normal_agree", "Missing Column: normal_agree"},
        {"faces", "texture", "Missing Column: texture"},
        {"faces", "texture_system", "Missing Column: texture_system"},
        {"faces", "light_map", "Missing Column: light_map"},
        {"faces", "nverts", "Missing Column: nverts"},
        {"faces", "wverts...", "Missing Column: wverts..."},
        {"faces", "colors...", "Missing Column: colors..."},
        {"light_maps", "bad", "Missing Column: bad"},
        {"light_maps", "origin_u", "Missing Column: origin_u"},
        {"light_maps", "origin_v", "Missing Column: origin_v"},
        {"light_maps", "origin_x", "Missing Column: origin_x"},
        {"light_maps", "origin_y", "Missing Column: origin_y"},
        {"light_maps", "origin_z", "Missing Column: origin_z"},
        {"light_maps", "samples_u", "Missing Column: samples_u"},
        {"light_maps", "samples_v", "Missing Column: samples_v"},
        {"light_maps", "ostr_bin", "Missing Column: ostr_bin"},
        {"BspNodes", "pos_child", "Missing Column: face_pos_child"},
        {"BspNodes", "neg_child", "Missing Column: face_neg_child"},
        {"BspNodes", "plane", "Missing Column: face_plane"},
        {"BspNodes", "face_start_front", "Missing Column: face_start_front"},
        {"BspNodes", "face_num_front", "Missing Column: face_num_front"},
        {"BspNodes", "face_start_agree", "Missing Column: face_start_agree"},
        {"BspNodes", "face_num_agree", "Missing Column: face_num_agree"},
        {"BspNodes", "face_start_disagree", "Missing Column: face_start_disagree"},
        {"BspNodes", "face_num_disagree", "Missing Column: face_num_disagree"},
        {"BspNodes", "face_start_back", "Missing Column: face_start_back"},
        {"BspNodes", "face_num_back", "Missing Column: face_num_back"},
        {"BspNodes", "face_num_children", "Missing Column: face_num_children"},
        {"BspNodes", "bb_min_x", "Missing Column: bb_min_x"},
        {"BspNodes", "bb_min_y", "Missing Column: bb_min_y"},
        {"BspNodes", "bb_min_z", "Missing Column: bb_min_z"},
        {"BspNodes", "bb_max_x", "Missing Column: bb_max_x"},
        {"BspNodes", "bb_max_y", "Missing Column: bb_max_y"},
        {"BspNodes", "bb_max_z", "Missing Column: bb_max_z"},
        {"BspNodes", "bs_center_x", "Missing Column: bs_center_x"},
        {"BspNodes", "bs_center_y", "Missing Column: bs_center_y"},
        {"BspNodes", "bs_center_z", "Missing Column: bs_center_z"},
        {"BspNodes", "bs_radius", "Missing Column: bs_radius"},
        {"PolyEntities", "start_face", "Missing Column: start_face"},
        {"PolyEntities", "num_face", "Missing Column: num_face"},
        {"Dimmers", "start_dimmer_map", "Missing Column: start_dimmer_map"},
        {"Dimmers", "num_dimmer_map", "Missing Column: num_dimmer_map"},
        {"Dimmers", "name", "Missing Column: name"},
        {"DimmerMaps", "dimmer", "Missing Column: dimmer"},
        {"DimmerMaps", "light_map", "Missing Column: light_map"},
        {"DimmerMaps", "bin_index", "Missing Column: binIndex"},
        {"DimmerMaps", "colors...", "Missing Column: colors"},
    };
    for (const ColumnCase& c : cases) {
        Tn3Fixture fixture = LitRoomFixture();
        RenameColumn(fixture, c.table, c.column, "renamed");
        ExpectFailure(
            fixture, std::string(c.message) + " [0]\n\n", std::string(c.table) + " " + c.column);
    }
}

// With two columns gone, a message naming either would look right, so the cases fix the lookup
// order: first is the one that must be named. For BspNodes, face_num_children comes before
// bb_min_x.
TEST_F(FatalTest, OfTwoMissingColumnsTheFirstLookedUpIsNamed)
{
    struct TwoColumns {
        const char* table;
        const char* first;
        const char* second;
        const char* message;
    };
    const TwoColumns cases[] = {
        {"textures", "name", "bin", "Missing Column: name"},
        {"texture_systems", "bad", "Pz", "Missing Column: bad"},
        {"faces", "plane", "colors...", "Missing Column: plane"},
        {"light_maps", "bad", "ostr_bin", "Missing Column: bad"},
        {"BspNodes", "pos_child", "bs_radius", "Missing Column: face_pos_child"},
        {"BspNodes", "face_num_children", "bb_min_x", "Missing Column: face_num_children"},
        {"Dimmers", "start_dimmer_map", "name", "Missing Column: start_dimmer_map"},
        // "colors..." is looked up only after the three required columns.
        {"DimmerMaps", "dimmer", "colors...", "Missing Column: dimmer"},
        {"DimmerMaps", "bin_index", "colors...", "Missing Column: binIndex"},
    };
    for (const TwoColumns& c : cases) {
        Tn3Fixture fixture = LitRoomFixture();
        RenameColumn(fixture, c.table, c.first, "renamed1");
        RenameColumn(fixture, c.table, c.second, "renamed2");
        ExpectFailure(fixture, std::string(c.message) + " [0]\n\n",
                      std::string(c.table) + " " + c.first + " and " + c.second);
    }
}

// Makes the normal fixture look like a MEAT level: ostr_bin becomes meat_bin and three columns are
// added, with a cell for each in every row. The message is the one for a missing column; the mode
// has none of its own.
TEST_F(FatalTest, MeatModeLightMapsAreRejected)
{
    Tn3Fixture fixture = LitRoomFixture();
    RenameColumn(fixture, "light_maps", "ostr_bin", "meat_bin");
    FixtureTable& maps = LitTable(fixture, "light_maps");
    for (const char* column : {"light_texture", "lt_u", "lt_v"})
        maps.columns.push_back(column);
    for (auto& row : maps.rows)
        for (int k = 0; k < 3; k++)
            row.push_back(IntCell(0));
    ExpectFailure(fixture, "Missing Column: ostr_bin [0]\n\n", "meat mode");
}

// An empty PolyEntities is still searched for its columns, while the tables in the next test are
// reported as empty before a column is looked up.
TEST_F(FatalTest, EmptyPolyEntitiesStillNeedsItsColumns)
{
    Tn3Fixture fixture = LitRoomFixture();
    ClearRows(fixture, "PolyEntities");
    RenameColumn(fixture, "PolyEntities", "num_face", "faces");
    ExpectFailure(fixture, "Missing Column: num_face [0]\n\n", "empty poly entities");
}

// Every case runs twice, once with the table present but without rows and once with the table
// gone, and both must give the same message.
TEST_F(FatalTest, EmptyRequiredTablesInCheckOrder)
{
    const struct {
        const char* table;
        const char* message;
    } cases[] = {
        {"textures", "No textures"},
        {"texture_systems", "No texture systems"},
        {"world_vertices", "No Vertices"},
        {"planes", "No Planes"},
        {"faces", "No Faces"},
        {"light_maps", "No Light Maps"},
        {"BspNodes", "No Bsp Nodes"},
    };
    for (const auto& c : cases) {
        // An empty table is reported as such: none of its columns are needed.
        Tn3Fixture emptied = LitRoomFixture();
        ClearRows(emptied, c.table);
        // The reference matters: it renames the columns in the fixture itself, so a column check
        // made before the row check would show up as a Missing Column line.
        for (std::string& column : LitTable(emptied, c.table).columns)
            column = "gone_" + column;
        Tn3Fixture dropped = LitRoomFixture();
        DropTable(dropped, c.table);
        // With faces gone the dimmer maps would refer to nothing, and their message could come
        // instead of No Faces. Both variants lose them, one by clearing the rows, the other by
        // dropping the table.
        if (std::string(c.table) == "faces") {
            // the dimmer maps name faces
            ClearRows(emptied, "DimmerMaps");
            DropTable(dropped, "DimmerMaps");
        }
        ExpectFailure(
            emptied, std::string(c.message) + " [0]\n\n", std::string("empty ") + c.table);
        ExpectFailure(
            dropped, std::string(c.message) + " [0]\n\n", std::string("no table ") + c.table);
    }
}

// An edit of the lit room that stops the conversion, and the message.
struct EditCase {
    const char* label;
    std::function<void(Tn3Fixture&)> edit;
    const char* message;
};

// The room has five faces, five light maps and eight world vertices, so 5 and 8 are the first
// indexes past the end and -1 is the last one before the start. Counts are checked too: a negative
// nverts or samples_v is refused by name. Removing one light map row breaks the rule that faces
// and light maps are equal in number.
TEST_F(FatalTest, ReferencesOutOfRangeNameTheTableAndRow)
{
    const EditCase cases[] = {
        {"face light map", [](Tn3Fixture& f) { SetCell(f, "faces", 2, "light_map", IntCell(5)); },
         "ReadBsp:  faces row 2: light_map 5 out of range\n"},
        {"face plane", [](Tn3Fixture& f) { SetCell(f, "faces", 1, "plane", IntCell(-1)); },
         "ReadBsp:  faces row 1: plane -1 out of range\n"},
        {"face vertex", [](Tn3Fixture& f) { SetCell(f, "faces", 3, "wverts...", IntCell(8)); },
         "ReadBsp:  faces row 3: wverts 8 out of range\n"},
        {"dimmer map face",
         [](Tn3Fixture& f) { SetCell(f, "DimmerMaps", 1, "light_map", IntCell(5)); },
         "ReadBsp:  DimmerMaps row 1: light_map 5 out of range\n"},
        {"negative nverts", [](Tn3Fixture& f) { SetCell(f, "faces", 0, "nverts", IntCell(-4)); },
         "ReadBsp:  faces row 0: nverts -4 out of range\n"},
        {"negative samples",
         [](Tn3Fixture& f) { SetCell(f, "light_maps", 4, "samples_v", IntCell(-2)); },
         "ReadBsp:  light_maps row 4: samples_v -2 out of range\n"},
        {"faces and light maps differ",
         [](Tn3Fixture& f) { LitTable(f, "light_maps").rows.pop_back(); },
         "ReadBsp:  5 faces but 4 light maps\n"},
    };
    for (const EditCase& c : cases) {
        Tn3Fixture fixture = LitRoomFixture();
        c.edit(fixture);
        ExpectFailure(fixture, c.message, c.label);
    }
}

TEST_F(FatalTest, RowsWithTooFewCells)
{
    struct Case {
        const char* table;
        int row;
        int keep; // cells kept
    };
    // How many cells a row needs depends on the row itself: 23 for a face with 3 vertices, 27 for
    // face row 0, 14 for a dimmer map with 3 colours. The reader therefore has to compare each row
    // with its own counts, and one width per table would not do.
    const Case cases[] = {
        {"faces", 3, 13},     // nverts 3 asks for 23
        {"faces", 0, 26},     // one colour byte short
        {"light_maps", 1, 9}, // no ostr_bin
        {"world_vertices", 7, 3}, {"BspNodes", 2, 32},
        {"textures", 0, 3},       {"DimmerMaps", 2, 13}, // ncolors 3 asks for 14
        {"PolyEntities", 0, 2},
    };
    for (const Case& c : cases) {
        Tn3Fixture fixture = LitRoomFixture();
        LitTable(fixture, c.table).rows[c.row].resize(c.keep);
        ExpectFailure(fixture,
                      "ReadBsp:  " + std::string(c.table) + " row " + std::to_string(c.row) +
                          " has too few cells\n",
                      c.table);
    }
}

// A record's needed length is samples_u times samples_v: 4 x 4 gives 16, and 10 bytes are refused.
// The records are numbered through both tables, five light maps first, so dimmer map row 2 uses
// record 5 + 2 = 7.
TEST_F(FatalTest, CompanionRecordShorterThanItsMap)
{
    LitLevel level = MakeLitRoom();
    level.faces[1].lightBytes.resize(10); // 4 x 4 samples
    ExpectFailure(NormalForm(level),
                  "ReadBsp:  light_maps row 1: binary record 1 holds 10 bytes, 16 needed\n",
                  "short light map");
    LitLevel dimmed = MakeLitRoom();
    dimmed.dimmerMaps[2].bytes.resize(5);
    ExpectFailure(NormalForm(dimmed),
                  "ReadBsp:  DimmerMaps row 2: binary record 7 holds 5 bytes, 6 needed\n",
                  "short dimmer map");
    Tn3Fixture unknown = LitRoomFixture();
    SetCell(unknown, "light_maps", 3, "ostr_bin", IntCell(40));
    ExpectFailure(unknown, "TR_GetBinaryDataPre: Unable to get offset.\n", "no such record");
}

// A light map row names its record by number, and the index table turns that number into a place
// in the companion. Row 0 is the first to need it, so it is the one in the message.
TEST_F(FatalTest, RecordsWithoutAnIndexTable)
{
    Tn3Fixture fixture = LitRoomFixture();
    fixture.writeBinaryIndex = false;
    ExpectFailure(fixture,
                  "ReadBsp:  light_maps row 0 names binary record 0 but " + Tn3() +
                      " has no binary index table\n",
                  "no index table");
}

// Tables are handled in the order they stand in the file, so a second copy of faces at the end is
// read after DimmerMaps and is refused.
TEST_F(FatalTest, FaceNamedAgainAfterItsDimmerMaps)
{
    Tn3Fixture fixture = LitRoomFixture();
    fixture.litTables.push_back(LitTable(fixture, "faces"));
    ExpectFailure(fixture, "no dimmers? [0]\n\n", "faces after DimmerMaps");
}

TEST_F(FatalTest, FewerFacesReadAfterTheDimmerMapsThatNameThem)
{
    // A second, shorter pair of face and light map tables: dimmer map 0
    // names face 3, which no longer exists once they are read.
    Tn3Fixture fixture = LitRoomFixture();
    // Face 3 is valid for the first faces table, which has five rows, and not for the second,
    // which has rows 0 to 2.
    SetCell(fixture, "DimmerMaps", 0, "light_map", IntCell(3));
    for (const char* name : {"light_maps", "faces"}) {
        // Copied by value: push_back can move the elements of litTables, which would leave a
        // reference from LitTable dangling. Both tables are cut to 3 rows, so the check that faces
        // and light maps are equal in number still holds.
        FixtureTable shorter = LitTable(fixture, name);
        shorter.rows.resize(3);
        fixture.litTables.push_back(shorter);
    }
    ExpectFailure(
        fixture, "ReadBsp:  DimmerMaps row 0: light_map 3 out of range\n", "shorter faces");
}

// Erases pair 1 of kept entity 3, which depends on the order in which MakeLitRoom lists the pairs:
// origin has to be second.
TEST_F(FatalTest, ActorWithoutOrigin)
{
    LitLevel level = MakeLitRoom();
    level.keptEntities[3].keyValues.erase(level.keptEntities[3].keyValues.begin() + 1);
    ExpectFailure(
        NormalForm(level), "CreateActor:  Unable to locate actor origin.\n\n", "actor origin");
}

// Calls ExpectRunFails directly because ExpectFailure would write the files first. The first run
// finds neither file; the second has the .tn3 and lacks only its companion, so it gets as far as
// opening the .tb3.
TEST_F(FatalTest, MissingFilesStopInTheTableLibrary)
{
    ExpectRunFails(
        LoadingLines(Tn3()) + "(TR)LoadTRIFile: File " + Tn3() + " not found.\n", "no tn3");
    WriteTn3(LitRoomFixture(), Tn3());
    std::remove(dir.Path("room.tb3").c_str());
    ExpectRunFails(
        LoadingLines(Tn3()) + "(TR)OpenBinaryTable: could not open " + dir.Path("room.tb3") + ".\n",
        "no tb3");
}

// An int16 holds -32768 to 32767, so -32769 and 32768 are the nearest values outside. A plain cast
// would hide the loss: 65537 would be stored as 1, 70000 as 4464. These values pass loading, so
// the writer has to stop them.
TEST_F(FatalTest, ValuesThatDoNotFitInt16StopTheWrite)
{
    const EditCase cases[] = {
        {"texture", [](Tn3Fixture& f) { SetCell(f, "faces", 0, "texture", IntCell(40000)); },
         "OutputModel:  face 0: texture 40000 does not fit in 16 bits\n"},
        {"texture system",
         [](Tn3Fixture& f) { SetCell(f, "faces", 2, "texture_system", IntCell(-32769)); },
         "OutputModel:  face 2: texture system -32769 does not fit in 16 bits\n"},
        {"samples",
         [](Tn3Fixture& f) {
             SetCell(f, "light_maps", 2, "samples_u", IntCell(70000));
             // Takes the record away from this light map. With it, loading would find the record
             // far too short for 70000 samples in a row and stop before the writer is reached.
             SetCell(f, "light_maps", 2, "ostr_bin", IntCell(-1));
         },
         "OutputModel:  face 2: samples_u 70000 does not fit in 16 bits\n"},
        {"bsp child", [](Tn3Fixture& f) { SetCell(f, "BspNodes", 1, "pos_child", IntCell(32768)); },
         "OutputModel:  BSP node 1: pos_child 32768 does not fit in 16 bits\n"},
        {"bsp range",
         [](Tn3Fixture& f) { SetCell(f, "BspNodes", 0, "face_num_back", IntCell(65537)); },
         "OutputModel:  BSP node 0: face_num_back 65537 does not fit in 16 bits\n"},
        {"poly entity",
         [](Tn3Fixture& f) { SetCell(f, "PolyEntities", 0, "start_face", IntCell(-40000)); },
         "OutputModel:  poly entity 0: start_face -40000 does not fit in 16 bits\n"},
        {"dimmer",
         [](Tn3Fixture& f) { SetCell(f, "Dimmers", 1, "num_dimmer_map", IntCell(99999)); },
         "OutputModel:  dimmer 1: num_dimmer_map 99999 does not fit in 16 bits\n"},
        {"dimmer map", [](Tn3Fixture& f) { SetCell(f, "DimmerMaps", 2, "dimmer", IntCell(32768)); },
         "OutputModel:  dimmer map 2: dimmer 32768 does not fit in 16 bits\n"},
    };
    for (const EditCase& c : cases) {
        Tn3Fixture fixture = LitRoomFixture();
        c.edit(fixture);
        ExpectWriteFailure(fixture, c.message, c.label);
    }
}

// With N records the indexes run from 0 to N - 1, so 32768 records still fit and 32769 planes are
// one too many: plane 32768 is the first index past 32767. In each case the level is grown and one
// reference is set to the new last record, which is the index the message quotes.
TEST_F(FatalTest, IndexesPastTheFormatsCountsNameTheCountAndTheLimit)
{
    // A level holding more records than an int16 index numbers: the line
    // names the count of those records and the format's limit.
    struct Case {
        const char* label;
        std::function<void(LitLevel&)> grow;
        const char* message;
    };
    const Case cases[] = {
        {"world vertices",
         [](LitLevel& level) {
             level.worldVertices.resize(51645, {1, 1, 1});
             level.faces[4].wverts[1] = 51644;
         },
         "OutputModel:  face 4: vertex 51644 does not fit in 16 bits: the level has 51645 world "
         "vertices, the OBM numbers at most 32768\n"},
        {"planes",
         [](LitLevel& level) {
             level.planes.resize(32769, {0, 0, 1, 0});
             level.faces[2].plane = 32768;
         },
         "OutputModel:  face 2: plane 32768 does not fit in 16 bits: the level has 32769 planes, "
         "the OBM numbers at most 32768\n"},
        {"bsp nodes",
         [](LitLevel& level) {
             level.bspNodes.resize(40000, level.bspNodes.back());
             level.bspNodes[0].posChild = 39999;
         },
         "OutputModel:  BSP node 0: pos_child 39999 does not fit in 16 bits: the level has 40000 "
         "BSP nodes, the OBM numbers at most 32768\n"},
    };
    for (const Case& c : cases) {
        LitLevel level = MakeLitRoom();
        c.grow(level);
        ExpectWriteFailure(NormalForm(level), c.message, c.label);
    }
}

// The directory is not created, so the output cannot be opened. The run is spelled out because the
// helpers pass no output path.
TEST_F(FatalTest, OutputThatCannotBeCreated)
{
    WriteTn3(LitRoomFixture(), Tn3());
    std::string obm = dir.Path("missing/room.obm");
    ToolRun run = RunMapcook({Tn3(), obm});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, LoadingLines(Tn3()) + "Outputting " + obm + " OBM file\n" +
                              "OutputModel:  Unable to open " + obm + "\n\n");
}

// The limit makes a write fail partway. Going over it normally raises SIGXFSZ, which would kill
// the program, so the shell ignores the signal first; the write then returns an error, and the
// program can report it and clear up.
TEST_F(FatalTest, WriteFailureLeavesNoPartialMap)
{
    WriteTn3(LitRoomFixture(), Tn3());
    // Files may grow to 512 bytes only; the map needs 1329.
    ToolRun run = RunMapcook({Tn3()}, "trap '' XFSZ; ulimit -f 1");
    EXPECT_EQ(run.status, 1) << run.output;
    std::string prefix = LoadingLines(Tn3()) + "Outputting " + dir.Path("room.obm") + " OBM file\n";
    ASSERT_EQ(run.output.substr(0, prefix.size()), prefix);
    std::string message = run.output.substr(prefix.size());
    // Where the failure is noticed can depend on how the output is buffered, so a message with
    // either beginning is accepted.
    EXPECT_TRUE(message.rfind("OutputModel:  ", 0) == 0 || message.rfind("Safe", 0) == 0)
        << message;
    // Listing the whole directory also catches a leftover temporary file under a name the test
    // does not know.
    EXPECT_EQ(dir.Files(), (std::vector<std::string>{"room.tb3", "room.tn3"}));
}

// The texture index 40000 is refused by the writer, after output has begun, which is the moment an
// older map is at risk. The old bytes have to survive, and the listing shows that no .part file is
// left beside them.
TEST_F(FatalTest, FailedRunKeepsAnOlderMap)
{
    std::vector<uint8_t> old = {'o', 'l', 'd'};
    WriteFile(dir.Path("room.obm"), old);
    Tn3Fixture fixture = LitRoomFixture();
    SetCell(fixture, "faces", 0, "texture", IntCell(40000));
    WriteTn3(fixture, Tn3());
    ToolRun run = RunMapcook({Tn3()});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(ReadBytes(dir.Path("room.obm")), old);
    EXPECT_EQ(dir.Files(), (std::vector<std::string>{"room.obm", "room.tb3", "room.tn3"}));
}

} // namespace
