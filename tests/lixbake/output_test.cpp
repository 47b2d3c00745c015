// The TN3 lit world written from a World built in memory: numbering, bad
// faces, pruning, poly entities, dimmer maps and both forms of the file.
#include <gtest/gtest.h>

#include <string>

#include "litread.h"
#include "lixrun.h"
#include "nodeworld.h"
#include "output.h"
#include "worldbuild.h"
#include "worldnodes.h"
#include "tempdir.h"

namespace {

// A node names its faces as a run of face numbers: start 2 with count 2 stands for F2 and F3. In
// the level below F6 and F7 lie in no run and are reached through the SubFaces of F5.
void SetRange(FaceRange& range, int start, int count)
{
    range.start = start;
    range.count = count;
}

// A floor with a good square (F0), a face that welds below 3 vertices (F1)
// alone in node 1, two faces of poly entity 0 in node 2 (F2 a triangle,
// F3), a face of poly entity 0 behind the root (F4) and a face split into
// F6 and F7 (F5). Poly entity 1 has no faces. One dimmer whose maps lie on
// F0, F1 and F6.
struct SmallLevel {
    World world;
    // The folder has to be declared ahead of dir: members are initialized in the order of their
    // declaration, and dir is read from temp.
    testcommon::TempDir temp;
    std::string dir = temp.Root();
    std::string out;
    // Filled by Write with what the welding and the writing print, and empty until then.
    std::string printed;

    // The counts that go with the texture systems, poly entities, nodes and dimmer maps are set by
    // hand here. Adding one of these means raising its count too, and then the numbers the tests
    // below compare.
    SmallLevel()
    {
        out = dir + "/small.tn3";
        SetTextures(world, 2);
        world.Textures[1].transparent = 1;
        int floor = AddPlane(world, 0, 0, 1, 0);
        world.NumTextureSystems = world.TextureSystemCapacity = 3;
        world.TextureSystems.resize(3);
        world.TextureSystems[0].bad = 1;
        world.TextureSystems[1].texture = 1;
        // Fractions, a negative value and one far beyond the range of int, for the rows of the
        // texture systems, which hold whole numbers.
        world.TextureSystems[1].ambient = Vec3(12.9, 0.5, 255.0);
        world.TextureSystems[2].ambient = Vec3(-3.7, 0, 1e12);
        // The loop runs clockwise as seen from +z, the side the floor's normal points to. Each
        // square is 64 wide and stands at least 36 units from its neighbours, so no corner welds
        // with that of another face.
        auto square = [&](float x) {
            return std::vector<Vec3>{
                Vec3(x, 0, 0), Vec3(x, 64, 0), Vec3(x + 64, 64, 0), Vec3(x + 64, 0, 0)};
        };
        AddFaceAt(world, square(0), floor);                                             // F0
        // The first two corners lie half a unit apart and weld into one, which leaves the loop two
        // vertices.
        AddFaceAt(world, {Vec3(100, 0, 0), Vec3(100.5, 0, 0), Vec3(110, 0, 0)}, floor); // F1
        AddFaceAt(world, {Vec3(200, 0, 0), Vec3(200, 64, 0), Vec3(264, 0, 0)}, floor);  // F2
        AddFaceAt(world, square(300), floor);                                           // F3
        AddFaceAt(world, square(400), floor);                                           // F4
        AddFaceAt(world, square(500), floor);                                           // F5
        AddFaceAt(world, square(600), floor);                                           // F6
        // The one face on texture system 2, so that its row can be told from those on system 1.
        AddFaceAt(world, square(700), floor, 2);                                        // F7
        for (int f : {2, 3, 4})
            world.Faces[f].entity_index = 0;
        // The piece pushed last is met first: pushing 7 and then 6 gives F6 output number 1 and F7
        // output number 2.
        ListPush(world.Faces[5].SubFaces, 7);
        ListPush(world.Faces[5].SubFaces, 6);
        world.NumPolyEntities = 2;

        world.NumBspNodes = 3;
        world.BspNodes.resize(3);
        BspNode& root = world.BspNodes[0];
        // Both children end up cut from the tree, for different reasons: node 1 holds just the bad
        // F1, node 2 just F2 and F3, which belong to a poly entity.
        root.pos_child = 1;
        root.neg_child = 2;
        root.solid = 7;
        root.bs_radius = 1000;
        SetRange(root.FrontFaces, 0, 1);
        SetRange(root.AgreeFaces, 5, 1);
        SetRange(root.BackFaces, 4, 1);
        SetRange(world.BspNodes[1].FrontFaces, 1, 1);
        SetRange(world.BspNodes[2].FrontFaces, 2, 2);

        AddDimmers(world, 1);
        // F1 is among them on purpose: both counts start at 3 here, and writing has to bring them
        // down to 2 when that face is dropped.
        for (int f : {0, 1, 6}) {
            GiveDimmerSamples(world, f, {{0, {}}});
            world.Dimmers[0].NumMaps++;
            world.NumDimmerMaps++;
        }
        // The values of F0's map can be told apart in its row, and the fractions -0.25 and 0.5 are
        // exact in binary, so the row can be compared as text.
        LightMap& map = GiveMap(world, 0);
        map.Bad = 0;
        map.OriginU = -0.25f;
        map.OriginV = 0.5f;
        map.Origin = Vec3(1, 2, 3);
        map.SamplesU = 4;
        map.SamplesV = 3;
        map.NumSamples = 12;
        map.LightBin = 0;
        map.MeatBin = 0;
    }

    // Welds, then writes the file with the kept entity ahead of the lit
    // world; returns the file's entities.
    std::vector<ReadEntity> Write(int meatMode)
    {
        // Mode 0 gives the form with poly entities and dimmers, mode 1 the one with triangles and
        // light textures.
        world.Settings.MeatMode = meatMode;
        TR_BinaryTable* handle = nullptr;
        OpenBinaryTable(out.c_str(), &handle, 10);
        const char bytes[12] = {};
        // The binary table already holds 12 bytes when the lit world is written through the same
        // handle.
        AddBinaryData(handle, bytes, 12);
        // kept is the head of the list and has no keys. The file read back begins with worldspawn,
        // so the head itself does not appear as an entity.
        TR_Entity* kept = nullptr;
        TR_CreateEntity(&kept);
        TR_Entity* spawn = nullptr;
        TR_CreateEntity(&spawn);
        TR_AddEntityKeyValue(spawn, "classname", "worldspawn");
        TR_AddEntity(kept, spawn);
        // The capture spans both calls, because the tests look in printed for the line on bad
        // faces as well as for the counts.
        testing::internal::CaptureStdout();
        // Welding has to come first: the face rows and vertex rows carry the world vertex numbers
        // it assigns.
        BuildWorldNodes(world);
        // Writing changes the world too: it leaves output numbers in the faces and lowers the
        // dimmer counts. Each test therefore writes a fresh SmallLevel once.
        WriteLitWorld(world, out.c_str(), kept, handle);
        printed = testing::internal::GetCapturedStdout();
        return ReadTableFile(out);
    }
};

TEST(LitWorldOutput, KeptEntitiesComeFirstThenTheLitWorld)
{
    SmallLevel level;
    std::vector<ReadEntity> file = level.Write(0);
    ASSERT_EQ(file.size(), 2u);
    EXPECT_EQ(file[0].Key("classname"), "worldspawn");
    const ReadEntity& lit = file[1];
    // The keys are compared as a list, so their order in the file is checked along with their
    // names.
    std::vector<std::string> keys;
    for (const auto& kv : lit.keys)
        keys.push_back(kv.first);
    EXPECT_EQ(keys, (std::vector<std::string>{"classname", "version", "NumTextures",
                                              "NumTextureSystems", "NumWVerts", "NumPlanes",
                                              "NumFaces", "NumLightMaps", "NumBspNodes",
                                              "NumPolyEntities", "NumDimmers", "NumDimmerMaps"}));
    EXPECT_EQ(lit.Key("classname"), "bsp-faces-light");
    EXPECT_EQ(lit.Key("version"), "3");
    // The index table is named after the companion file, directory and all.
    std::string index = "!" + level.dir + "/small.tb3";
    EXPECT_EQ(lit.TableNames(),
              (std::vector<std::string>{index, "textures", "world_vertices", "vertices", "planes",
                                        "texture_systems", "light_maps", "faces", "BspNodes",
                                        "PolyEntities", "Dimmers", "DimmerMaps"}));
    EXPECT_EQ(lit.Table(index)->rows, 1);
    // The printed counts are those of the whole level, not of what is written. Six squares and two
    // triangles make 30 vertices, and the weld in F1 leaves 29 world vertices. Eight faces are
    // printed, while the key NumFaces says 6.
    EXPECT_NE(level.printed.find("NumTexureSystems NumVerts NumWVerts NumPlanes NumTriangles "
                                 "NumFaces NumLightMaps NumBspNodes NumPolyEntities NumDimmers\n"
                                 "3 30 29 1 0 8 8 3 2 1\n"),
              std::string::npos)
        << level.printed;
    EXPECT_NE(level.printed.find("1 bad faces removed\n"), std::string::npos) << level.printed;
}

TEST(LitWorldOutput, FacesAreNumberedInTreeOrderWithPolyEntitiesLast)
{
    SmallLevel level;
    std::vector<ReadEntity> file = level.Write(0);
    const ReadEntity& lit = EntityOf(file, "bsp-faces-light");
    // F0, the split face's pieces F6 and F7, then poly entity 0 in the
    // reverse of the walk's order: F3, F2 (node 2) after F4 (root).
    const int expected[] = {0, -1, 4, 3, 5, -1, 1, 2};
    // A face that is not written keeps -1: F1 because it is bad, F5 because its pieces stand for
    // it.
    for (int f = 0; f < 8; f++)
        EXPECT_EQ(level.world.Faces[f].index, expected[f]) << "face " << f;
    // Eight faces less F1 and F5 leave six. Each written face has a light map row of its own with
    // the same number, also where the lighting gave it none.
    EXPECT_EQ(lit.Key("NumFaces"), "6");
    EXPECT_EQ(lit.Key("NumLightMaps"), "6");
    const ReadTable& faces = *lit.Table("faces");
    const ReadTable& maps = *lit.Table("light_maps");
    EXPECT_EQ(faces.rows, 6);
    EXPECT_EQ(maps.rows, 6);
    for (int r = 0; r < 6; r++) {
        EXPECT_EQ(faces.Int(r, "index"), r);
        EXPECT_EQ(faces.Int(r, "light_map"), r);
        EXPECT_EQ(maps.Int(r, "index"), r);
    }
    const ReadTable& polys = *lit.Table("PolyEntities");
    ASSERT_EQ(polys.rows, 2);
    // Poly entity 0 starts at output face 3 and has three faces, F3, F2 and F4. An entity without
    // faces gets start 0 and count 0.
    EXPECT_EQ(polys.cells[0], (std::vector<std::string>{"0", "3", "3"}));
    EXPECT_EQ(polys.cells[1], (std::vector<std::string>{"1", "0", "0"}));
}

TEST(LitWorldOutput, EmptySubtreesAreCutButTheirNodesStay)
{
    SmallLevel level;
    std::vector<ReadEntity> file = level.Write(0);
    const ReadTable& nodes = *EntityOf(file, "bsp-faces-light").Table("BspNodes");
    ASSERT_EQ(nodes.rows, 3);
    ASSERT_EQ(nodes.columns.size(), 33u);
    // A child whose subtree has no face left to draw becomes -1 in its parent, yet its own row
    // stays, so the node numbers do not shift.
    EXPECT_EQ(nodes.Int(0, "pos_child"), -1); // only a bad face below
    EXPECT_EQ(nodes.Int(0, "neg_child"), -1); // only poly entity faces below
    EXPECT_EQ(nodes.Int(0, "solid"), 7);
    EXPECT_EQ(nodes.Int(0, "face_start_front"), 0);
    EXPECT_EQ(nodes.Int(0, "face_num_front"), 1);
    // F5 was the single face of this range. Its two pieces take its place, as output faces 1 and
    // 2.
    EXPECT_EQ(nodes.Int(0, "face_start_agree"), 1);
    EXPECT_EQ(nodes.Int(0, "face_num_agree"), 2);
    // F4 stood here, but as a face of poly entity 0 it is listed with that entity instead, which
    // leaves the range empty.
    EXPECT_EQ(nodes.Int(0, "face_start_back"), 0);
    EXPECT_EQ(nodes.Int(0, "face_num_back"), 0);
    // One front face and two agreeing ones; the cut subtrees add nothing.
    EXPECT_EQ(nodes.Int(0, "face_num_children"), 3);
    EXPECT_EQ(nodes.Int(1, "face_num_children"), 0);
    EXPECT_EQ(nodes.Int(2, "face_num_children"), 0);
    for (const auto& row : nodes.cells)
        EXPECT_EQ(row.size(), 33u);
}

TEST(LitWorldOutput, FaceRowsHoldTheLoopAndItsColours)
{
    SmallLevel level;
    std::vector<ReadEntity> file = level.Write(0);
    const ReadTable& faces = *EntityOf(file, "bsp-faces-light").Table("faces");
    EXPECT_EQ(faces.columns, (std::vector<std::string>{
                                 "index", "plane", "texture", "texture_system", "light_map",
                                 "normal_agree", "smoothing_group", "transparency", "lightmapvalue",
                                 "area", "nverts", "wverts...", "colors..."}));
    // F2, the triangle, is output face 4: 11 + 4 x 3 values.
    EXPECT_EQ(faces.cells[4].size(), 23u);
    EXPECT_EQ(faces.Int(4, "nverts"), 3);
    // F0, a square: its world nodes in loop order, then 1 1 1 per vertex
    // (it has no light samples).
    const std::vector<std::string>& square = faces.cells[0];
    // 11 values come before the vertices, and a square adds 4 world vertices and 4 x 3 colour
    // values: 11 + 4 + 12 = 27.
    ASSERT_EQ(square.size(), 27u);
    const Face& f0 = level.world.Faces[0];
    int k = 0;
    for (int w : f0.WVerts)
        EXPECT_EQ(square[11 + k++], std::to_string(w));
    // Places 11 to 14 hold the vertices, so the colours fill 15 to 26.
    for (int i = 15; i < 27; i++)
        EXPECT_EQ(square[i], "1");
    EXPECT_EQ(faces.Int(0, "texture"), 1); // the texture of system 1
    // Row 2 is F7, the face on system 2, whose texture was left at 0.
    EXPECT_EQ(faces.Int(2, "texture_system"), 2);
    EXPECT_EQ(faces.Int(2, "texture"), 0);
}

TEST(LitWorldOutput, TexturesSystemsAndLightMapRows)
{
    SmallLevel level;
    std::vector<ReadEntity> file = level.Write(0);
    const ReadEntity& lit = EntityOf(file, "bsp-faces-light");
    const ReadTable& textures = *lit.Table("textures");
    EXPECT_EQ(textures.cells[0], (std::vector<std::string>{"0", "tex0", "0", "-1"}));
    EXPECT_EQ(textures.cells[1], (std::vector<std::string>{"1", "tex1", "1", "-1"}));
    const ReadTable& systems = *lit.Table("texture_systems");
    EXPECT_EQ(systems.columns.size(), 19u);
    // The fraction is cut off, not rounded: 12.9 gives 12 and 0.5 gives 0. The cut goes towards
    // zero, so -3.7 gives -3 and not -4, and 1e12 is held at the largest int.
    EXPECT_EQ(systems.Int(1, "ambient_r"), 12);
    EXPECT_EQ(systems.Int(1, "ambient_g"), 0);
    EXPECT_EQ(systems.Int(1, "ambient_b"), 255);
    EXPECT_EQ(systems.Int(2, "ambient_r"), -3);
    EXPECT_EQ(systems.Int(2, "ambient_b"), 2147483647);
    const ReadTable& maps = *lit.Table("light_maps");
    EXPECT_EQ(maps.columns, (std::vector<std::string>{"index", "bad", "origin_u", "origin_v",
                                                      "origin_x", "origin_y", "origin_z",
                                                      "samples_u", "samples_v", "ostr_bin"}));
    EXPECT_EQ(maps.cells[0],
              (std::vector<std::string>{"0", "0", "-0.25", "0.5", "1", "2", "3", "4", "3", "0"}));
    // A face the lighting never reached: an unlit map without a record.
    EXPECT_EQ(maps.Int(1, "bad"), 1);
    EXPECT_EQ(maps.Int(1, "ostr_bin"), -1);
    const ReadTable& verts = *lit.Table("vertices");
    // Vertices are not pruned with their faces: the 30 rows include those of F1 and F5, which have
    // no row themselves.
    EXPECT_EQ(verts.rows, 30);
    EXPECT_EQ(verts.Int(4, "wvert"), level.world.Verts[4].wvert);
}

TEST(LitWorldOutput, DimmerMapsOfDroppedFacesLeaveTheCounts)
{
    SmallLevel level;
    std::vector<ReadEntity> file = level.Write(0);
    const ReadEntity& lit = EntityOf(file, "bsp-faces-light");
    // Maps on F0, F1 (dropped as bad) and F6: two are written.
    EXPECT_EQ(lit.Key("NumDimmers"), "1");
    EXPECT_EQ(lit.Key("NumDimmerMaps"), "2");
    const ReadTable& dimmers = *lit.Table("Dimmers");
    EXPECT_EQ(dimmers.cells[0], (std::vector<std::string>{"0", "0", "2", "dim_0"}));
    const ReadTable& maps = *lit.Table("DimmerMaps");
    EXPECT_EQ(maps.columns, (std::vector<std::string>{"index", "dimmer", "light_map", "bin_index",
                                                      "ncolors", "colors..."}));
    ASSERT_EQ(maps.rows, 2);
    // In the order the faces were written: F0 (output 0), F6 (output 1).
    EXPECT_EQ(
        maps.cells[0], (std::vector<std::string>{"0", "0", "0", "100", "4", "1", "1", "1", "1", "1",
                                                 "1", "1", "1", "1", "1", "1", "1"}));
    EXPECT_EQ(maps.Int(1, "light_map"), 1);
    EXPECT_EQ(maps.Int(1, "bin_index"), 100);
    // The counts in memory drop from 3 to 2 as well, in step with the keys of the file.
    EXPECT_EQ(level.world.Dimmers[0].NumMaps, 2);
    EXPECT_EQ(level.world.NumDimmerMaps, 2);
}

TEST(LitWorldOutput, MeatFormHasTrianglesAndLightTextures)
{
    SmallLevel level;
    // The first three vertices are corners of F0, the face the triangle is then tied to.
    int v[3] = {0, 1, 2};
    AddTriangleOn(level.world, v[0], v[1], v[2], 0);
    level.world.Triangles[0].face = 0;
    // This makes F0's 4 x 3 map a candidate for packing, which accounts for the one light texture
    // in the keys and the printed line.
    level.world.Faces[0].lightmapvalue = 1;
    std::vector<ReadEntity> file = level.Write(1);
    const ReadEntity& lit = EntityOf(file, "bsp-faces-light");
    // This form leaves out the dimmers and the poly entities, and has a table of triangles ahead
    // of the light maps.
    EXPECT_FALSE(lit.HasKey("NumDimmers"));
    EXPECT_FALSE(lit.HasKey("NumDimmerMaps"));
    EXPECT_EQ(lit.Key("NumVerts"), "30");
    EXPECT_EQ(lit.Key("NumTriangles"), "1");
    EXPECT_EQ(lit.Key("NumLightTextures"), "1");
    EXPECT_EQ(lit.keys.back().first, "NumLightTextures");
    EXPECT_EQ(lit.TableNames(),
              (std::vector<std::string>{"!" + level.dir + "/small.tb3", "textures",
                                        "world_vertices", "vertices", "planes", "texture_systems",
                                        "triangles", "light_maps", "faces", "BspNodes"}));
    const ReadTable& maps = *lit.Table("light_maps");
    EXPECT_EQ(
        maps.columns, (std::vector<std::string>{"index", "bad", "origin_u", "origin_v", "origin_x",
                                                "origin_y", "origin_z", "samples_u", "samples_v",
                                                "meat_bin", "light_texture", "lt_u", "lt_v"}));
    for (const auto& row : maps.cells)
        EXPECT_EQ(row.size(), 13u);
    EXPECT_EQ(maps.Int(0, "meat_bin"), 0);
    EXPECT_EQ(maps.Int(0, "light_texture"), 0);
    const ReadTable& triangles = *lit.Table("triangles");
    ASSERT_EQ(triangles.columns.size(), 22u);
    EXPECT_EQ(triangles.cells[0].size(), 22u);
    EXPECT_EQ(triangles.Int(0, "face"), 0);
    EXPECT_EQ(triangles.Int(0, "light_map"), 0);
    // A triangle row names world vertices, not the level's own: its second corner is vertex 1,
    // seen through that vertex's wvert.
    EXPECT_EQ(triangles.Int(0, "wv2"), level.world.Verts[1].wvert);
    EXPECT_NE(level.printed.find("1 Light Textures Used\n"), std::string::npos);
}

// One loop on the floor plane's normal (0, 0, 1), with the verdict expected after welding; what
// labels a failure.
struct BadFaceCase {
    const char* what;
    std::vector<Vec3> loop;
    bool bad;
};

TEST(LitWorldOutput, AnyThreadCountWritesTheSameBytes)
{
    for (int meat : {0, 1}) {
        std::string first;
        // The count 1 has to stay first in the list, since its bytes are what the other runs are
        // compared with.
        for (int threads : {1, 3, 16}) {
            SmallLevel level;
            level.world.Threads = WorkerContext(threads);
            // Enough rows that tables are filled, and the file is written,
            // in many pieces.
            for (int i = 0; i < 10000; i++)
                AddVertexAt(level.world, i * 0.37f, -i * 1.5f, 1e-3f * i, i * 0.01f, -float(i));
            level.Write(meat);
            std::string bytes = ReadFile(level.out);
            // The companion's index table is named after the file's own
            // folder, which differs from run to run.
            for (size_t at; (at = bytes.find(level.dir)) != std::string::npos;)
                bytes.replace(at, level.dir.size(), "DIR");
            // Guards the test itself: a small file might be written in one piece, and the thread
            // counts would then compare nothing of interest.
            EXPECT_GT(bytes.size(), 100000u);
            if (threads == 1)
                first = bytes;
            else
                EXPECT_EQ(bytes, first) << "meat " << meat << ", threads " << threads;
        }
    }
}

TEST(LitWorldOutput, AFaceInTwoRangesIsWrittenTwiceInOneRow)
{
    std::string first;
    for (int threads : {1, 4}) {
        SmallLevel level;
        level.world.Threads = WorkerContext(threads);
        // F0 stands in the root's front faces and again in node 1's.
        SetRange(level.world.BspNodes[1].FrontFaces, 0, 2);
        std::vector<ReadEntity> file = level.Write(0);
        const ReadEntity& lit = EntityOf(file, "bsp-faces-light");
        // Numbered twice, F0 keeps its second number; its first row is
        // never filled and its second holds both writes.
        EXPECT_EQ(level.world.Faces[0].index, 3);
        const ReadTable& faces = *lit.Table("faces");
        ASSERT_EQ(faces.rows, 7);
        // Row 0 was set aside for the first numbering of F0, and reads back as a single null cell.
        EXPECT_EQ(faces.cells[0], (std::vector<std::string>{"(null)"}));
        const std::vector<std::string>& twice = faces.cells[3];
        // Two equal writes make a row of even length whose halves match.
        ASSERT_EQ(twice.size() % 2, 0u);
        EXPECT_EQ(std::vector<std::string>(twice.begin(), twice.begin() + twice.size() / 2),
                  std::vector<std::string>(twice.begin() + twice.size() / 2, twice.end()));
        EXPECT_EQ(twice[0], "3");
        // Its dimmer map is entered with each write.
        EXPECT_EQ(lit.Key("NumDimmerMaps"), "3");
        const ReadTable& maps = *lit.Table("DimmerMaps");
        ASSERT_EQ(maps.rows, 3);
        // The entries follow the order of writing: F0, F6, F0. Both entries of F0 carry its final
        // number 3, even the one from its first place in the tree. The total of 3 is the two maps
        // that remain without F1, plus this repeat.
        EXPECT_EQ(maps.Int(0, "light_map"), 3);
        EXPECT_EQ(maps.Int(1, "light_map"), 1);
        EXPECT_EQ(maps.Int(2, "light_map"), 3);
        std::string bytes = ReadFile(level.out);
        for (size_t at; (at = bytes.find(level.dir)) != std::string::npos;)
            bytes.replace(at, level.dir.size(), "DIR");
        if (threads == 1)
            first = bytes;
        else
            EXPECT_EQ(bytes, first);
    }
}

// The last case shows that area is not looked at: three points in a line across the normal are
// still a good face. An edge parallel to the normal makes a face bad even with three distinct
// corners.
TEST(BadFaces, NeedThreeVerticesAndEdgesAcrossTheNormal)
{
    const BadFaceCase cases[] = {
        {"a triangle", {Vec3(0, 0, 0), Vec3(0, 10, 0), Vec3(10, 0, 0)}, false},
        {"welded below 3", {Vec3(0, 0, 0), Vec3(0.5, 0, 0), Vec3(10, 0, 0)}, true},
        {"an edge along the normal", {Vec3(0, 0, 0), Vec3(0, 0, 10), Vec3(10, 0, 0)}, true},
        {"all in a line across the normal", {Vec3(0, 0, 0), Vec3(5, 0, 0), Vec3(10, 0, 0)}, false},
    };
    for (const BadFaceCase& c : cases) {
        World world;
        int floor = AddPlane(world, 0, 0, 1, 0);
        int f = AddFaceAt(world, c.loop, floor);
        // The welding has to run before the verdict, because the second case has three corners
        // until two of them become one. Its printed lines are captured just to keep them out of
        // the test's output.
        testing::internal::CaptureStdout();
        BuildWorldNodes(world);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(IsBadFace(world, world.Faces[f]), c.bad ? 1 : 0) << c.what;
        EXPECT_EQ(world.NumBadFaces, c.bad ? 1 : 0) << c.what;
    }
}

} // namespace
