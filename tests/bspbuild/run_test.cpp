/*
 * Runs the bspbuild program on small TN1 worlds in temporary folders and checks its exit status,
 * its printed lines and the BSP file it leaves. Many worlds start from the text of one square
 * floor, FloorQuad, with a table, a column or a single cell altered. Failing runs are checked for
 * their exact message, successful ones by reading the BSP file back. One test calls the tree
 * builder directly instead, so that it can choose the size of the stack.
 */
#include "bounds.h"
#include "bspcheck.h"
#include "bsprun.h"
#include "numform.h"
#include "testcommon.h"
#include "tn1fixture.h"
#include "tree.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <span>

namespace {

// The message is the whole line without its newline. Messages that name the file say bad.tn1, so a
// case must be compiled under that name.
struct BadInput {
    const char* what;
    std::string text;
    std::string message;
};

// Each case's world, compiled as bad.tn1, stops with status 1 and its line.
void ExpectEachFails(std::span<const BadInput> cases)
{
    for (const BadInput& c : cases) {
        // A new folder for each case keeps one world's files out of the next run.
        TempDir dir;
        ToolRun run = CompileIn(dir, "bad.tn1", c.text, {"bad.tn1"});
        EXPECT_EQ(run.status, 1) << c.what;
        EXPECT_EQ(FirstLineAfterBanner(run.output), c.message) << c.what;
    }
}

// The edit is a plain function pointer, so a lambda passed here cannot capture anything.
Tn1Mesh Edited(void (*edit)(Tn1Mesh&))
{
    Tn1Mesh mesh = FloorQuad(64, 0);
    edit(mesh);
    return mesh;
}

// FloorQuad's entity is called BOX, and rows are counted from 0: faces[1][2] = 9 is reported as
// row 1, since the quad has only vertices 0 to 3.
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
             // A poly entity's mesh goes through the same checks as the world's, and the message
             // names it by its own name. The index -1 covers the lower end of the range.
             m.classname = "polyentity";
             m.name = "DOOR";
             m.faces[0][0] = -1;
         })}),
         "ReadMeshEntity: entity DOOR, faces row 0: vertex index -1 out of range."},
    };
    ExpectEachFails(cases);
}

TEST(Run, ARowWithoutAValueIsNamed)
{
    std::string text = Tn1Text({FloorQuad(64, 0)});
    // Cut the last vertex row after its x.
    size_t row = text.find(" 3 0 64 0\n");
    ASSERT_NE(row, std::string::npos);
    // The ten characters replaced are the row's index 3, then x 0, y 64 and z 0. What is left ends
    // after x, so y is the first column without a value.
    text.replace(row, 10, " 3 0\n");
    TempDir dir;
    ToolRun run = CompileIn(dir, "short.tn1", text, {"short.tn1"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(FirstLineAfterBanner(run.output),
              "ReadMeshEntity: entity BOX, vertices row 3: no value in column \"y\".");
}

// The first face row of FloorQuad with one cell replaced: the cells are
// index, vert0..2, nx ny nz, texture, smoothing_group, ambient_r..b,
// emmisive, u0 v0 u1 v1 u2 v2.
std::string FloorWithFaceCell(int cell, const std::string& value)
{
    std::string text = Tn1Text({FloorQuad(64, 0)});
    size_t header = text.find("table faces");
    // The first face row starts after the line that opens the table.
    size_t row = text.find('\n', header) + 1;
    size_t end = text.find('\n', row);
    std::string line = text.substr(row, end - row);
    size_t start = 0;
    // A row begins with one blank, so each pass steps to the start of the next cell. In " 0 0 1 2"
    // the starts are 1, 3 and 5, and cell 2 is vert1. Cells before the wanted one must hold no
    // blank of their own.
    for (int k = 0; k <= cell; k++)
        start = line.find(' ', start) + 1;
    // The row's last cell may have no blank after it; then everything to the end of the line is
    // replaced.
    size_t stop = line.find(' ', start);
    line.replace(start, stop == std::string::npos ? std::string::npos : stop - start, value);
    // The old length is replaced by the new line, so the rows after it stay whole even when the
    // cell changes size.
    return text.replace(row, end - row, line);
}

// The last vertex row of FloorQuad with its z replaced.
std::string FloorWithLastZ(const std::string& value)
{
    std::string text = Tn1Text({FloorQuad(64, 0)});
    size_t row = text.find(" 3 0 64 0\n");
    return text.replace(row, 10, " 3 0 64 " + value + "\n");
}

// The index 4294967298 is 2^32 + 2. Cut to 32 bits it would become 2, a valid vertex, so the range
// has to be checked before the value is narrowed. An empty cell leaves two blanks side by side,
// which must count as an empty value and not shift the later columns.
TEST(Run, MalformedCellsAreNamed)
{
    // Three kinds of bad number get different messages. Text such as "0x10", which strtod would
    // take as 16, is not a number here. "1e39" is well formed but above the largest float, about
    // 3.4e38, so it is not finite. "-3.4E+38" fits a float but is past the limit of 1e+18, which
    // applies to texture coordinates as well as positions.
    const BadInput cases[] = {
        {"letters for an index", FloorWithFaceCell(1, "abc"),
         "ReadMeshEntity: entity BOX, faces row 0: column \"vert0\" holds \"abc\", not an "
         "integer."},
        {"fraction for an index", FloorWithFaceCell(2, "1.5"),
         "ReadMeshEntity: entity BOX, faces row 0: column \"vert1\" holds \"1.5\", not an "
         "integer."},
        {"index past the int range", FloorWithFaceCell(3, "4294967298"),
         "ReadMeshEntity: entity BOX, faces row 0: column \"vert2\" holds \"4294967298\", not an "
         "integer."},
        {"empty smoothing group", FloorWithFaceCell(8, ""),
         "ReadMeshEntity: entity BOX, faces row 0: column \"smoothing_group\" holds \"\", not an "
         "integer."},
        {"trailing text", FloorWithFaceCell(9, "0.1x"),
         "ReadMeshEntity: entity BOX, faces row 0: column \"ambient_r\" holds \"0.1x\", not a "
         "number."},
        {"hexadecimal", FloorWithFaceCell(13, "0x10"),
         "ReadMeshEntity: entity BOX, faces row 0: column \"u0\" holds \"0x10\", not a number."},
        {"exponent without digits", FloorWithLastZ("1e"),
         "ReadMeshEntity: entity BOX, vertices row 3: column \"z\" holds \"1e\", not a number."},
        {"infinity", FloorWithLastZ("-inf"),
         "ReadMeshEntity: entity BOX, vertices row 3: column \"z\" is not a finite number."},
        {"overflowing float", FloorWithFaceCell(15, "1e39"),
         "ReadMeshEntity: entity BOX, faces row 0: column \"u1\" is not a finite number."},
        {"texture coordinate too large", FloorWithFaceCell(18, "-3.4E+38"),
         "ReadMeshEntity: entity BOX, faces row 0: column \"v2\" is beyond the largest coordinate "
         "1e+18."},
        {"coordinate too large", FloorWithLastZ("2E+18"),
         "ReadMeshEntity: entity BOX, vertices row 3: column \"z\" is beyond the largest "
         "coordinate "
         "1e+18."},
        {"empty texture name", FloorWithFaceCell(7, "\"\""),
         "ReadMeshEntity: entity BOX, faces row 0: texture name \"\" cannot be written."},
        {"texture name with a tab", FloorWithFaceCell(7, "\"a\tb\""),
         "ReadMeshEntity: entity BOX, faces row 0: texture name \"a\tb\" cannot be written."},
    };
    ExpectEachFails(cases);
}

TEST(Run, NumbersInEveryWrittenFormAreRead)
{
    // Signs, exponents and a bare fraction, as "%G" and hand edits write them.
    std::string text = FloorWithLastZ("+0.0E+00");
    size_t row = text.find(" 1 64 0 0\n");
    ASSERT_NE(row, std::string::npos);
    // This is the same vertex, (64, 0, 0), in other spellings, so the floor must still compile to
    // two triangles.
    text.replace(row, 10, " +1 6.4E1 -0 .0\n");
    TempDir dir;
    ToolRun run = CompileIn(dir, "level.tn1", text, {"level"});
    EXPECT_EQ(run.status, 0) << run.output;
    CheckedBsp bsp = ReadBspFile(dir.Path("level.tn2"));
    EXPECT_EQ(bsp.triangles.size(), 2u);
    EXPECT_TRUE(CheckBsp(bsp, 0.01).empty());
}

TEST(Run, ATextureNameWithABlankKeepsTheCellsAfterIt)
{
    TempDir dir;
    // Only the first face row gets the quoted name; the second keeps "stone". Were the name split
    // at its blank, the colour and the texture coordinates after it would be read from the wrong
    // cells.
    ToolRun run = CompileIn(dir, "level.tn1", FloorWithFaceCell(7, "\"stone wall\""), {"level"});
    ASSERT_EQ(run.status, 0) << run.output;
    CheckedBsp bsp = ReadBspFile(dir.Path("level.tn2"));
    ASSERT_EQ(bsp.textures.size(), 2u);
    EXPECT_EQ(bsp.textures[0], "stone wall");
    EXPECT_EQ(bsp.textures[1], "stone");
    ASSERT_EQ(bsp.triangles.size(), 2u);
    // Both faces keep u = x / 64 and v = y / 64 and the ambient colour, so
    // the shared corners are one vertex per texture.
    for (const BspTriangle& t : bsp.triangles) {
        EXPECT_FLOAT_EQ(static_cast<float>(t.ambient.x), 0.1f);
        for (int k = 0; k < 3; k++) {
            const BspVertex& v = bsp.verts[t.v[k]];
            EXPECT_DOUBLE_EQ(v.tu, v.pos.x / 64);
            EXPECT_DOUBLE_EQ(v.tv, v.pos.y / 64);
        }
    }
    // Three corners for each texture. With a single texture the two faces would share the
    // diagonal's ends and need only four.
    EXPECT_EQ(bsp.verts.size(), 6u);
}

TEST(Run, FarCoordinatesCompile)
{
    // Plane distances far beyond the plane lookup's cell range.
    Tn1Mesh mesh = FloorQuad(1e17, 9e17);
    TempDir dir;
    ToolRun run = CompileIn(dir, "far.tn1", Tn1Text({mesh}), {"far"});
    EXPECT_EQ(run.status, 0) << run.output;
    CheckedBsp bsp = ReadBspFile(dir.Path("far.tn2"));
    ASSERT_EQ(bsp.planes.size(), 1u);
    // The file keeps six digits, so the distance is compared as a float.
    EXPECT_FLOAT_EQ(static_cast<float>(bsp.planes[0].nDotp), 9e17f);
    EXPECT_EQ(bsp.triangles.size(), 2u);
}

// The outside of a prism over a regular polygon of many sides: every side's
// plane has all the others behind it, so the tree is one chain of nodes.
BspLevel ConvexPrism(int sides)
{
    const double radius = 2000.0;
    std::vector<Vec3> p;
    for (int i = 0; i < sides; i++) {
        double a = 2.0 * M_PI * i / sides;
        // Corners as the reader would hold them.
        Vec3 corner = SnapToWritten(Vec3{radius * std::cos(a), radius * std::sin(a), 0.0});
        p.push_back(corner);
        p.push_back({corner.x, corner.y, 64.0});
    }
    std::vector<std::array<int, 3>> faces;
    for (int i = 0; i < sides; i++) {
        // Corner i is vertex 2i at the bottom and 2i + 1 at the top. The last side wraps round:
        // with 800 sides, i = 799 gives a = 1598 and b = 0. Both triangles run counter-clockwise
        // seen from outside.
        int a = 2 * i, b = 2 * ((i + 1) % sides);
        faces.push_back({a, b, b + 1});
        faces.push_back({a, b + 1, a + 1});
    }
    BspLevel level;
    FindOrAddTexture(level, "stone");
    AddMeshTriangles(level, MakeMeshInput(p, faces, {}));
    return level;
}

// Has the signature pthread_create asks for. The level belongs to the caller, who must keep it
// alive until the thread is joined.
void* BuildTreeOf(void* level)
{
    BuildBspTree(*static_cast<BspLevel*>(level));
    return nullptr;
}

TEST(Run, AChainAsDeepAsTheSidesOfAConvexPrismNeedsNoDeepStack)
{
    const int sides = 800;
    BspLevel level = ConvexPrism(sides);
    // One plane for each side: the two triangles of a side share theirs, and no two neighbouring
    // sides are close enough to be merged. The depth expected below rests on this.
    ASSERT_EQ(level.planes.size(), static_cast<size_t>(sides));
    // A call per node would need far more than this stack.
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // Shared among 800 nested calls, 65536 bytes would leave about 81 for each.
    pthread_attr_setstacksize(&attributes, 64 * 1024);
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attributes, BuildTreeOf, &level), 0);
    // The level may be read only once the thread has finished with it.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
    EXPECT_EQ(level.stats.treeDepth, sides);
    EXPECT_EQ(level.nodes.size(), static_cast<size_t>(sides));
    // No plane cuts another side's triangles, so the 1600 that went in come out unsplit. The
    // root's count covers all of them, its own two included.
    EXPECT_EQ(level.triangles.size(), static_cast<size_t>(2 * sides));
    EXPECT_EQ(level.nodes[0].num_children, 2 * sides);
    // The bounds are computed from the finished tree, and before the level is converted for
    // checking.
    ComputeNodeBounds(level);
    EXPECT_EQ(CheckBsp(FromLevel(level), 0.01), std::vector<std::string>());
}

TEST(Run, AMissingFileIsReportedByTheTableReader)
{
    TempDir dir;
    // RunTool is called directly because CompileIn would first write an input file. The message
    // shows that .tn1 was added to the bare name.
    ToolRun run = RunTool("bspbuild", {"absent"}, {.cwd = dir.Root()});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(FirstLineAfterBanner(run.output), "(TR)LoadTRIFile: File absent.tn1 not found.");
}

TEST(Run, NoArgumentsPrintTheUsage)
{
    TempDir dir;
    ToolRun run = RunTool("bspbuild", {}, {.cwd = dir.Root()});
    EXPECT_EQ(run.status, 1);
    // Searching backwards from position 0 can match only there, so this tests that the output
    // starts with the banner and the usage line.
    EXPECT_EQ(
        run.output.rfind(BspBanner() + "Usage: bspbuild [-t times] infile [outfile]\n", 0), 0u);
}

TEST(Run, DegenerateFacesAreDroppedWithTheirRowAndCounted)
{
    Tn1Mesh mesh = FloorQuad(64, 0);
    mesh.verts.push_back({128, 0, 0});
    // The new vertex has index 4, so the face joins (0, 0, 0), (64, 0, 0) and (128, 0, 0). It is
    // row 2, after the quad's own two faces.
    mesh.faces.push_back({0, 1, 4}); // collinear
    TempDir dir;
    ToolRun run = CompileIn(dir, "level.tn1", Tn1Text({mesh}), {"level"});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.output.find("Dropped degenerate triangle: entity BOX, faces row 2\n"),
              std::string::npos);
    // The leading newline ties the figure to the start of its line, so a count of 11 would not
    // pass for 1.
    EXPECT_NE(run.output.find("\n1 Degenerate triangles dropped\n"), std::string::npos);
    EXPECT_NE(run.output.find("\n2 Triangles out\n"), std::string::npos);
    EXPECT_NE(run.output.find("Wrote level.tn2\n"), std::string::npos);
    EXPECT_FALSE(ReadFile(dir.Path("level.tn2")).empty());
}

// The args are split into words for the command line; reads and writes are the file names the run
// should report.
struct NameCase {
    const char* args;
    const char* reads;
    const char* writes;
};

TEST(Run, FileNamesTakeTheirExtensions)
{
    // An input name without an extension gets .tn1, and the output takes the input's name with
    // .tn2. An output name gets .tn2 only if it has no extension, so out.bsp stays as it is.
    const NameCase cases[] = {
        {"level", "level.tn1", "level.tn2"},
        {"level.tn1", "level.tn1", "level.tn2"},
        {"level.tn1 out", "level.tn1", "out.tn2"},
        {"level.tn1 out.bsp", "level.tn1", "out.bsp"},
    };
    for (const NameCase& c : cases) {
        TempDir dir;
        ToolRun run = CompileIn(dir, "level.tn1", Tn1Text({FloorQuad(64, 0)}), Words(c.args));
        EXPECT_EQ(run.status, 0) << c.args;
        EXPECT_NE(run.output.find(std::string("Reading ") + c.reads + "\n"), std::string::npos)
            << c.args;
        EXPECT_NE(run.output.find(std::string("Wrote ") + c.writes + "\n"), std::string::npos)
            << c.args;
        EXPECT_FALSE(ReadFile(dir.Path(c.writes)).empty()) << c.args;
    }
}

TEST(Run, AnOutputThatCannotBeCreatedIsAnError)
{
    TempDir dir;
    // No folder called nowhere exists in the temporary folder, so the file cannot be opened there.
    ToolRun run =
        CompileIn(dir, "level.tn1", Tn1Text({FloorQuad(64, 0)}), {"level.tn1", "nowhere/out.tn2"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(FirstLineAfterBanner(run.output), "WriteBspFile: Unable to create nowhere/out.tn2.");
}

TEST(Run, ASoupOfCrossingTrianglesStopsAtTheGrowthLimit)
{
    TempDir dir;
    const std::string soup = Tn1Text({RandomTriangles(60, 7, 1000)});
    WriteFile(dir.Path("soup.tn2"), std::string("earlier"));
    // With no option the limit is 8 times the triangles read, so the first two runs must both
    // report 480, and "-t 2" must report 120.
    for (const char* limit : {"", "-t 8", "-t 2"}) {
        std::vector<std::string> args = Words(limit);
        args.push_back("soup");
        ToolRun run = CompileIn(dir, "soup.tn1", soup, args);
        EXPECT_EQ(run.status, 1) << limit;
        // Skips the three characters of "-t " to reach the number.
        const int times = limit[0] ? std::atoi(limit + 3) : 8;
        const std::string line = FirstLineAfterBanner(run.output);
        int needed = 0;
        char rest[400] = "";
        // The count needed is parsed apart from the rest, because only its lower bound is checked.
        // The width 399 leaves room in rest for the closing zero.
        ASSERT_EQ(std::sscanf(line.c_str(), "BuildBspTree: the tree would need over %d %399[^\n]",
                              &needed, rest),
                  2)
            << line;
        EXPECT_GT(needed, 60 * times) << limit;
        EXPECT_EQ(std::string(rest),
                  "triangles for the 60 in, more than the " + std::to_string(60 * times) +
                      " that -t " + std::to_string(times) +
                      " allows: the input is not made of closed solids, and its triangles cut "
                      "through one another.")
            << limit;
        EXPECT_EQ(ReadFile(dir.Path("soup.tn2")), "earlier") << limit;
    }
    // A limit of 60000 lets the same soup through. More than 480 triangles then come out, which
    // confirms that the default limit was what stopped it.
    ToolRun roomy = CompileIn(dir, "soup.tn1", soup, {"-t", "1000", "soup"});
    ASSERT_EQ(roomy.status, 0) << roomy.output;
    CheckedBsp bsp = ReadBspFile(dir.Path("soup.tn2"));
    EXPECT_GT(bsp.triangles.size(), 8u * 60u);
    EXPECT_EQ(dir.Files(), (std::vector<std::string>{"soup.tn1", "soup.tn2"}));
}

Tn1Mesh AllDegenerate()
{
    Tn1Mesh mesh = FloorQuad(64, 0);
    // Moving the vertices instead of removing them keeps every face index in range, so the reader
    // accepts the mesh and the faces are dropped afterwards.
    mesh.verts[2] = {128, 0, 0}; // both faces now lie on the line y = 0
    mesh.verts[3] = {32, 0, 0};
    return mesh;
}

TEST(Run, ALevelWithNoTriangleLeftStopsWithoutWriting)
{
    // The two counts in the message tell a world that had no faces from one whose faces were all
    // dropped.
    const BadInput cases[] = {
        {"no mesh", Tn1Text({}),
         "RunBspBuild: bad.tn1 leaves no triangle to build a tree of (0 read, 0 dropped as "
         "degenerate)."},
        {"a mesh without faces", Tn1Text({Edited([](Tn1Mesh& m) { m.faces.clear(); })}),
         "RunBspBuild: bad.tn1 leaves no triangle to build a tree of (0 read, 0 dropped as "
         "degenerate)."},
        {"every face dropped", Tn1Text({AllDegenerate()}),
         "RunBspBuild: bad.tn1 leaves no triangle to build a tree of (2 read, 2 dropped as "
         "degenerate)."},
    };
    for (const BadInput& c : cases) {
        TempDir dir;
        ToolRun run = CompileIn(dir, "bad.tn1", c.text, {"bad.tn1"});
        EXPECT_EQ(run.status, 1) << c.what;
        // The search starts before the final newline and so finds the one that opens the last
        // line. The first line after the banner would not do, as dropped faces are reported before
        // the run stops.
        const size_t last = run.output.rfind('\n', run.output.size() - 2);
        EXPECT_EQ(run.output.substr(last + 1), c.message + "\n") << c.what;
        EXPECT_EQ(dir.Files(), std::vector<std::string>{"bad.tn1"}) << c.what;
    }
}

TEST(Run, FacesOfAnEntityThatIsNoMeshAreWarnedOf)
{
    const std::string tail =
        "passed through and never reach the tree (a mesh is \"world\" or \"polyentity\").\n";
    struct Case {
        const char* classname;
        std::string warning;
    };
    const Case cases[] = {
        {"", "bspbuild: warning: entity LOST has a \"faces\" table but no classname: its 2 "
             "faces are " +
                 tail},
        {"thing", "bspbuild: warning: entity LOST of classname \"thing\" has a \"faces\" "
                  "table: its 2 faces are " +
                      tail},
    };
    for (const Case& c : cases) {
        Tn1Mesh lost = FloorQuad(32, 50);
        lost.name = "LOST";
        lost.classname = c.classname;
        const std::string text = Tn1Text({FloorQuad(64, 0), lost});
        TempDir dir;
        // The warning goes to standard error, so the two streams are merged to see it. The run
        // still succeeds with status 0.
        ToolRun both = CompileIn(dir, "level.tn1", text, {"level"}, {.mergeStderr = true});
        EXPECT_EQ(both.status, 0) << both.output;
        EXPECT_NE(both.output.find(c.warning), std::string::npos) << both.output;
        // Standard output keeps the run's own lines only.
        ToolRun out = CompileIn(dir, "level.tn1", text, {"level"});
        EXPECT_EQ(out.output.find("warning"), std::string::npos) << out.output;
        // Two triangles in are the floor's alone: the faces of LOST are not counted, and the
        // entity is passed through.
        EXPECT_NE(
            out.output.find("\n1 Entities passed through\n2 Triangles in\n"), std::string::npos)
            << out.output;
    }
}

// The largest distance of a corner from its own triangle's plane, as read
// back from the BSP file.
double LargestCornerError(const CheckedBsp& bsp)
{
    double largest = 0.0;
    for (const BspTriangle& t : bsp.triangles)
        for (int k = 0; k < 3; k++) {
            const BspPlane& plane = bsp.planes[t.plane];
            // Plane and corners are rounded to six digits separately when written, so a corner
            // need not lie exactly on its plane any more.
            largest = std::max(
                largest, std::fabs(Dot(plane.normal, bsp.verts[t.v[k]].pos) - plane.nDotp));
        }
    return largest;
}

TEST(Run, GeometryFarFromTheOriginIsWarnedOfWithTheLargestError)
{
    // Six digits leave steps of 0.01 just above 1000 but of 10 just above 1000000, so only the
    // last offset moves corners far enough to be warned of.
    for (double offset : {0.0, 1e3, 1e6}) {
        TempDir dir;
        ToolRun run = CompileIn(
            dir, "far.tn1", Tn1Text({TiltedQuad(offset)}), {"far"}, {.mergeStderr = true});
        ASSERT_EQ(run.status, 0) << run.output;
        const double error = LargestCornerError(ReadBspFile(dir.Path("far.tn2")));
        const size_t warning = run.output.find("bspbuild: warning: a corner lies ");
        if (offset < 1e5) {
            EXPECT_LT(error, 0.01) << offset;
            EXPECT_EQ(warning, std::string::npos) << run.output;
            continue;
        }
        ASSERT_NE(warning, std::string::npos) << run.output;
        const std::string line =
            run.output.substr(warning, run.output.find('\n', warning) - warning);
        char shown[32];
        // The error measured from the file must print the same as the one in the warning, so the
        // tool has to measure the rounded values it writes and not its own more exact ones.
        snprintf(shown, sizeof shown, "%.3g", error);
        EXPECT_GT(error, 0.1);
        EXPECT_EQ(line.rfind(std::string("bspbuild: warning: a corner lies ") + shown +
                                 " units off its own plane (triangle ",
                             0),
                  0u)
            << line;
        EXPECT_NE(line.find("): the level lies too far from the origin for the six digits a table "
                            "file keeps."),
                  std::string::npos)
            << line;
    }
}

} // namespace
