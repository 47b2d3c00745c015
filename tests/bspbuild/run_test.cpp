#include "runtool.h"
#include "tn1fixture.h"

#include <gtest/gtest.h>

namespace {

std::string FirstLineAfterBanner(const std::string& output)
{
    size_t start = output.find('\n');
    if (start == std::string::npos)
        return "";
    start++;
    if (output.compare(start, 8, "Reading ") == 0)
        start = output.find('\n', start) + 1;
    return output.substr(start, output.find('\n', start) - start);
}

struct BadInput {
    const char* what;
    std::string text;
    std::string message;
};

Tn1Mesh Edited(void (*edit)(Tn1Mesh&))
{
    Tn1Mesh mesh = FloorQuad(64, 0);
    edit(mesh);
    return mesh;
}

TEST(Run, FaultyWorldsStopWithOneLineNamingEntityAndRow)
{
    const BadInput cases[] = {
        {"not a TN1", "{\n    \"classname\" \"bsp\"\n}\n",
         "LoadTn1World: bad.tn1 is not a TN1 world (its first entity is not \"maxexport\")."},
        {"old version", "{\n    \"classname\" \"maxexport\"\n    \"version\" \"2\"\n}\n",
         "LoadTn1World: bad.tn1 has TN1 version \"2\", not \"3\"."},
        {"no vertices", Tn1Text({Edited([](Tn1Mesh& m) { m.omitTable = "vertices"; })}),
         "ReadMeshEntity: entity BOX has no \"vertices\" table."},
        {"no faces", Tn1Text({Edited([](Tn1Mesh& m) { m.omitTable = "faces"; })}),
         "ReadMeshEntity: entity BOX has no \"faces\" table."},
        {"no vert2", Tn1Text({Edited([](Tn1Mesh& m) { m.omitColumn = "vert2"; })}),
         "ReadMeshEntity: entity BOX, table \"faces\" has no column \"vert2\"."},
        {"half the uv", Tn1Text({Edited([](Tn1Mesh& m) { m.omitColumn = "v1"; })}),
         "ReadMeshEntity: entity BOX, table \"faces\" has no column \"v1\"."},
        {"index out of range", Tn1Text({Edited([](Tn1Mesh& m) { m.faces[1][2] = 9; })}),
         "ReadMeshEntity: entity BOX, faces row 1: vertex index 9 out of range."},
        {"poly entity", Tn1Text({Edited([](Tn1Mesh& m) {
             m.classname = "polyentity";
             m.name = "DOOR";
             m.faces[0][0] = -1;
         })}),
         "ReadMeshEntity: entity DOOR, faces row 0: vertex index -1 out of range."},
    };
    for (const BadInput& c : cases) {
        std::string dir = MakeTempDir();
        WriteTableText(dir + "/bad.tn1", c.text);
        ToolRun run = RunTool("bspbuild", "bad.tn1", dir);
        EXPECT_EQ(run.status, 1) << c.what;
        EXPECT_EQ(FirstLineAfterBanner(run.output), c.message) << c.what;
    }
}

TEST(Run, ARowWithoutAValueIsNamed)
{
    std::string text = Tn1Text({FloorQuad(64, 0)});
    // Cut the last vertex row after its x.
    size_t row = text.find(" 3 0 64 0\n");
    ASSERT_NE(row, std::string::npos);
    text.replace(row, 10, " 3 0\n");
    std::string dir = MakeTempDir();
    WriteTableText(dir + "/short.tn1", text);
    ToolRun run = RunTool("bspbuild", "short.tn1", dir);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(FirstLineAfterBanner(run.output),
              "ReadMeshEntity: entity BOX, vertices row 3: no value in column \"y\".");
}

TEST(Run, AMissingFileIsReportedByTheTableReader)
{
    std::string dir = MakeTempDir();
    ToolRun run = RunTool("bspbuild", "absent", dir);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(FirstLineAfterBanner(run.output), "(TR)LoadTRIFile: File absent.tn1 not found.");
}

TEST(Run, NoArgumentsPrintTheUsage)
{
    ToolRun run = RunTool("bspbuild", "", MakeTempDir());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output.rfind("bspbuild version 1.0\nUsage: bspbuild infile [outfile]\n", 0), 0u);
}

TEST(Run, DegenerateFacesAreDroppedWithTheirRowAndCounted)
{
    Tn1Mesh mesh = FloorQuad(64, 0);
    mesh.verts.push_back({128, 0, 0});
    mesh.faces.push_back({0, 1, 4});   // collinear
    std::string dir = MakeTempDir();
    WriteTableText(dir + "/level.tn1", Tn1Text({mesh}));
    ToolRun run = RunTool("bspbuild", "level", dir);
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.output.find("Dropped degenerate triangle: entity BOX, faces row 2\n"), std::string::npos);
    EXPECT_NE(run.output.find("\n1 Degenerate triangles dropped\n"), std::string::npos);
    EXPECT_NE(run.output.find("\n2 Triangles out\n"), std::string::npos);
    EXPECT_NE(run.output.find("Wrote level.tn2\n"), std::string::npos);
    EXPECT_FALSE(ReadFileBytes(dir + "/level.tn2").empty());
}

struct NameCase {
    const char* args;
    const char* reads;
    const char* writes;
};

TEST(Run, FileNamesTakeTheirExtensions)
{
    const NameCase cases[] = {
        {"level", "level.tn1", "level.tn2"},
        {"level.tn1", "level.tn1", "level.tn2"},
        {"level.tn1 out", "level.tn1", "out.tn2"},
        {"level.tn1 out.bsp", "level.tn1", "out.bsp"},
    };
    for (const NameCase& c : cases) {
        std::string dir = MakeTempDir();
        WriteTableText(dir + "/level.tn1", Tn1Text({FloorQuad(64, 0)}));
        ToolRun run = RunTool("bspbuild", c.args, dir);
        EXPECT_EQ(run.status, 0) << c.args;
        EXPECT_NE(run.output.find(std::string("Reading ") + c.reads + "\n"), std::string::npos) << c.args;
        EXPECT_NE(run.output.find(std::string("Wrote ") + c.writes + "\n"), std::string::npos) << c.args;
        EXPECT_FALSE(ReadFileBytes(dir + "/" + c.writes).empty()) << c.args;
    }
}

TEST(Run, AnOutputThatCannotBeCreatedIsAnError)
{
    std::string dir = MakeTempDir();
    WriteTableText(dir + "/level.tn1", Tn1Text({FloorQuad(64, 0)}));
    ToolRun run = RunTool("bspbuild", "level.tn1 nowhere/out.tn2", dir);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(FirstLineAfterBanner(run.output), "WriteBspFile: Unable to create nowhere/out.tn2.");
}

} // namespace
