// Triangle export: per-frame files, their exact text, numbering, and the
// failure, cancel and naming rules.
#include <gtest/gtest.h>
#include <unistd.h>

#include "meshtest.h"
#include "tri.h"

namespace {

// Runs the triangle exporter on scenes built in memory and compares the text files it writes, one
// for every frame of the host's range. Each export test fills scene, makes its own MemHost, sets
// range or cancel there and then calls RunExporter; Frame() gives the path to read back. The box
// helpers rebuild the expected vertex and face lines from corners and a first vertex number.
// Failure tests also count messages and visited times, which shows at which frame the run stopped.
// The last tests cover how frame file names are formed.
const char* const HEADER = "Tolva Triangles\nVersion 1\n";

// Vertex triples of the 12 faces of BoxMesh, 0-based.
const int BOX_FACES[12][3] = {{0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6}, {0, 1, 5}, {0, 5, 4},
                              {1, 3, 7}, {1, 7, 5}, {3, 2, 6}, {3, 6, 7}, {2, 0, 4}, {2, 4, 6}};

// base is the file-wide number of the box's first vertex. Numbers start at 1 and a box has 8
// vertices, so the first three boxes of a file need 1, 9 and 17.
std::string BoxFaceLines(int base)
{
    std::string text;
    char line[64];
    for (const auto& f : BOX_FACES) {
        snprintf(line, sizeof line, "face  ( %d %d %d )\n", f[0] + base, f[1] + base, f[2] + base);
        text += line;
    }
    return text;
}

// Vertex lines of a box from lo to hi, in BoxMesh order.
std::string BoxVertexLines(const Point3& lo, const Point3& hi)
{
    std::string text;
    char line[128];
    for (int v = 0; v < 8; ++v) {
        // The bits of v choose the corner: bit 0 for x, bit 1 for y, bit 2 for z. Vertex 6 is
        // binary 110 and gives lo.x, hi.y, hi.z.
        snprintf(line, sizeof line, "vertex %.3f      %.3f      %.3f\n", v & 1 ? hi.x : lo.x,
                 v & 2 ? hi.y : lo.y, v & 4 ? hi.z : lo.z);
        text += line;
    }
    return text;
}

// Has no host member, unlike the TN1 fixture: the tests make a host themselves and give it the
// range they need.
class TriExport : public ::testing::Test {
protected:
    std::string Frame(int n) const
    {
        char name[32];
        snprintf(name, sizeof name, "lift%03d.ttr", n);
        return dir.Path(name);
    }
    TempDir dir;
    MemScene scene;
};

// A node exactly at the origin is written with origin 0.001 on all three axes, while its vertices
// keep their zeros. The next test shows that a zero on a single axis stays zero.
TEST_F(TriExport, SingleBoxAtTheOriginFile)
{
    scene.AddBox("Box01", Point3(0, 0, 0), Point3(1, 2, 3));
    MemHost host(scene);
    EXPECT_EQ(RunExporter(TRIANGLE_EXPORTER, dir.Path("lift.ttr"), host), HOST_EXPORT_SUCCEEDED);
    std::string expected = std::string(HEADER) + "\nvertices 8\nfaces 12\n" +
                           "origin 0.001000 0.001000 0.001000\n" +
                           "vertex 0.000      0.000      0.000\n"
                           "vertex 1.000      0.000      0.000\n"
                           "vertex 0.000      2.000      0.000\n"
                           "vertex 1.000      2.000      0.000\n"
                           "vertex 0.000      0.000      3.000\n"
                           "vertex 1.000      0.000      3.000\n"
                           "vertex 0.000      2.000      3.000\n"
                           "vertex 1.000      2.000      3.000\n"
                           "face  ( 1 3 4 )\nface  ( 1 4 2 )\nface  ( 5 6 8 )\nface  ( 5 8 7 )\n"
                           "face  ( 1 2 6 )\nface  ( 1 6 5 )\nface  ( 2 4 8 )\nface  ( 2 8 6 )\n"
                           "face  ( 4 3 7 )\nface  ( 4 7 8 )\nface  ( 3 1 5 )\nface  ( 3 5 7 )\n";
    EXPECT_EQ(ReadFile(Frame(0)), expected);
    // Even a single frame gets a number, so no plain lift.ttr may appear.
    EXPECT_EQ(ListFiles(dir.Root()), std::vector<std::string>{"lift000.ttr"});
    EXPECT_EQ(host.ProgressTitles(), std::vector<std::string>{"Exporting TRI file"});
    EXPECT_EQ(host.ProgressEnds(), 1);
    EXPECT_TRUE(host.Messages().empty());
}

// Vertex numbers run on from block to block, so B starts at 9. Its object offset moves the
// vertices, giving z from 0 to 2, but not the origin line, which stays at 0 10 0.
TEST_F(TriExport, TwoBoxesNumberVerticesAcrossBlocks)
{
    MemNode* a = scene.AddBox("A", Point3(0, 0, 0), Point3(1, 1, 1));
    a->nodeTM = TransMatrix(Point3(5, 0, -2));
    MemNode* b = scene.AddBox("B", Point3(-1, -1, -1), Point3(1, 1, 1));
    b->nodeTM = TransMatrix(Point3(0, 10, 0));
    b->objectOffset = TransMatrix(Point3(0, 0, 1));
    MemHost host(scene);
    EXPECT_EQ(RunExporter(TRIANGLE_EXPORTER, dir.Path("lift.ttr"), host), HOST_EXPORT_SUCCEEDED);
    std::string expected = std::string(HEADER) +
                           "\nvertices 8\nfaces 12\norigin 5.000000 0.000000 -2.000000\n" +
                           BoxVertexLines(Point3(5, 0, -2), Point3(6, 1, -1)) + BoxFaceLines(1) +
                           "\nvertices 8\nfaces 12\norigin 0.000000 10.000000 0.000000\n" +
                           BoxVertexLines(Point3(-1, 9, 0), Point3(1, 11, 2)) + BoxFaceLines(9);
    EXPECT_EQ(ReadFile(Frame(0)), expected);
    // These two look at the expected text itself and pin the helpers: faces 0 2 3 and 2 0 4 with
    // base 9 must give 9 11 12 and 11 9 13.
    EXPECT_NE(expected.find("face  ( 9 11 12 )"), std::string::npos);
    EXPECT_NE(expected.find("face  ( 11 9 13 )"), std::string::npos);
}

// Nodes that are left out must not use up vertex numbers either: B starts at 9 although the actor
// has 8 vertices and the faceless mesh 3. With eight nodes the steps are i * 100 / 8 rounded down,
// and the missing value is 25, that of node 2.
TEST_F(TriExport, ActorsFacelessMeshesAndThingsAreLeftOut)
{
    scene.AddBox("A", Point3(0, 0, 0), Point3(1, 1, 1));
    MemNode* actor = scene.AddBox("Actor", Point3(0, 0, 0), Point3(1, 1, 1));
    actor->userText = "\"actortype\" = \"door\"\n";
    Mesh empty;
    empty.resizeVerts(3);
    scene.AddMesh("NoFaces", empty);
    scene.AddLight("Omni", OMNI_LIGHT_CLASS);
    scene.AddCamera("Cam", TARGET_CAMERA_CLASS);
    scene.AddHelper("Dummy", DUMMY_HELPER_CLASS);
    scene.AddMesh(
        "Fails", BoxMesh(Point3(0, 0, 0), Point3(1, 1, 1)), nullptr, MeshConversion::Fails);
    scene.AddBox("B", Point3(0, 0, 0), Point3(1, 1, 1));
    MemHost host(scene);
    EXPECT_EQ(RunExporter(TRIANGLE_EXPORTER, dir.Path("lift.ttr"), host), HOST_EXPORT_SUCCEEDED);
    std::string unit = BoxVertexLines(Point3(0, 0, 0), Point3(1, 1, 1));
    std::string block = "\nvertices 8\nfaces 12\norigin 0.001000 0.001000 0.001000\n" + unit;
    EXPECT_EQ(ReadFile(Frame(0)),
              std::string(HEADER) + block + BoxFaceLines(1) + block + BoxFaceLines(9));
    // One progress step per collected node except the faceless mesh.
    EXPECT_EQ(host.ProgressUpdates(), (std::vector<int>{0, 12, 37, 50, 62, 75, 87}));
}

// The actor and the empty mesh are converted but not written, and their copies must be released
// like that of the exported mesh.
TEST_F(TriExport, ConvertedCopiesAreReleased)
{
    scene.AddMesh("Prim", BoxMesh(Point3(0, 0, 0), Point3(1, 1, 1)), nullptr, MeshConversion::Copy);
    MemNode* actor = scene.AddMesh(
        "Actor", BoxMesh(Point3(0, 0, 0), Point3(1, 1, 1)), nullptr, MeshConversion::Copy);
    actor->userText = "\"actortype\" = \"x\"";
    scene.AddMesh("Empty", Mesh(), nullptr, MeshConversion::Copy);
    MemHost host(scene);
    EXPECT_EQ(RunExporter(TRIANGLE_EXPORTER, dir.Path("lift.ttr"), host), HOST_EXPORT_SUCCEEDED);
    EXPECT_EQ(scene.LiveCopies(), 0);
    EXPECT_NE(ReadFile(Frame(0)).find("vertices 8"), std::string::npos);
}

// The range includes both ends, so 0 to 10 makes eleven files. The exporter moves the host's time
// to every frame and leaves it at the last one.
TEST_F(TriExport, OneFilePerFrameOfTheRange)
{
    MemNode* node = scene.AddBox("Lift", Point3(0, 0, 0), Point3(1, 1, 1));
    for (int f = 0; f <= 10; ++f) {
        // The box rises by one unit per frame, so a file written with the mesh of another frame
        // would be noticed.
        std::vector<Point3> moved = BoxMesh(Point3(0, 0, f), Point3(1, 1, f + 1)).verts;
        node->animatedMesh->SetFrameVertices(f, moved);
    }
    MemHost host(scene);
    host.SetAnimRange(0, 10 * GetTicksPerFrame());
    EXPECT_EQ(RunExporter(TRIANGLE_EXPORTER, dir.Path("lift.ttr"), host), HOST_EXPORT_SUCCEEDED);
    std::vector<std::string> expected;
    std::vector<TimeValue> times;
    for (int f = 0; f <= 10; ++f) {
        char name[32];
        snprintf(name, sizeof name, "lift%03d.ttr", f);
        expected.push_back(name);
        times.push_back(f * GetTicksPerFrame());
    }
    EXPECT_EQ(ListFiles(dir.Root()), expected);
    EXPECT_EQ(host.TimesSet(), times);
    EXPECT_EQ(host.GetTime(), 10 * GetTicksPerFrame());
    for (int f : {0, 7, 10})
        EXPECT_NE(ReadFile(Frame(f)).find(BoxVertexLines(Point3(0, 0, f), Point3(1, 1, f + 1))),
                  std::string::npos)
            << f;
}

// Having nothing to export doesn't stop the run: three frames show three messages, and the result
// is still success.
TEST_F(TriExport, NothingToExportShowsTheMessageEveryFrame)
{
    scene.AddCamera("FreeCam", FREE_CAMERA_CLASS);
    MemHost host(scene);
    host.SetAnimRange(0, 2 * GetTicksPerFrame());
    EXPECT_EQ(RunExporter(TRIANGLE_EXPORTER, dir.Path("lift.ttr"), host), HOST_EXPORT_SUCCEEDED);
    EXPECT_TRUE(ListFiles(dir.Root()).empty());
    ASSERT_EQ(host.Messages().size(), 3u);
    for (const ShownMessage& m : host.Messages()) {
        EXPECT_EQ(m.text, "No data to export");
        EXPECT_EQ(m.caption, "TRI EXPORT");
    }
}

// Failing to create a file ends the run at once. Of four frames only the first is visited, and the
// user sees one message instead of four.
TEST_F(TriExport, FileThatCannotBeCreatedFails)
{
    scene.AddBox("A", Point3(0, 0, 0), Point3(1, 1, 1));
    MemHost host(scene);
    host.SetAnimRange(0, 3 * GetTicksPerFrame());
    EXPECT_EQ(
        RunExporter(TRIANGLE_EXPORTER, dir.Path("missing/lift.ttr"), host), HOST_EXPORT_FAILED);
    ASSERT_EQ(host.Messages().size(), 1u);
    EXPECT_EQ(host.Messages()[0].text, "Can't create output file");
    EXPECT_EQ(host.TimesSet().size(), 1u);
    EXPECT_EQ(host.ProgressEnds(), 1);
}

// Frame 0 takes 553 bytes and fits into 600. In frame 1 a coordinate like 1000000.000 has 11
// characters instead of 5, which adds 6 * 24 = 144 bytes and makes 697.
TEST_F(TriExport, WriteErrorDeletesTheFileAndFails)
{
    MemNode* node = scene.AddBox("A", Point3(0, 0, 0), Point3(1, 1, 1));
    // Frame 1 has long coordinates and no longer fits under the limit.
    node->animatedMesh->SetFrameVertices(
        1, BoxMesh(Point3(1e6f, 1e6f, 1e6f), Point3(2e6f, 2e6f, 2e6f)).verts);
    MemHost host(scene);
    host.SetAnimRange(0, 2 * GetTicksPerFrame());
    // Declared outside the block so that the checks run after the limit has ended.
    int result;
    {
        FileSizeLimit limit(600);
        result = RunExporter(TRIANGLE_EXPORTER, dir.Path("lift.ttr"), host);
    }
    EXPECT_EQ(result, HOST_EXPORT_FAILED);
    // Only the frame that failed is deleted; the finished one before it stays. Frame 2 is not
    // started, hence two visited times.
    EXPECT_EQ(ListFiles(dir.Root()), std::vector<std::string>{"lift000.ttr"});
    ASSERT_EQ(host.Messages().size(), 1u);
    EXPECT_EQ(host.Messages()[0].text, "Write error on file");
    EXPECT_EQ(host.Messages()[0].caption, "TRI EXPORT");
    EXPECT_EQ(host.TimesSet().size(), 2u);
}

// Unlike the TN1 export, a cancel keeps what was written. The node at which it is raised is still
// finished, so the file holds A and B but not C, and the later frames get no file.
TEST_F(TriExport, CancelKeepsThePartialFileAndSucceeds)
{
    for (const char* name : {"A", "B", "C"})
        scene.AddBox(name, Point3(0, 0, 0), Point3(1, 1, 1));
    MemHost host(scene);
    host.SetAnimRange(0, 2 * GetTicksPerFrame());
    host.CancelAtUpdate(2, IDYES);
    EXPECT_EQ(RunExporter(TRIANGLE_EXPORTER, dir.Path("lift.ttr"), host), HOST_EXPORT_SUCCEEDED);
    EXPECT_EQ(ListFiles(dir.Root()), std::vector<std::string>{"lift000.ttr"});
    std::string block = "\nvertices 8\nfaces 12\norigin 0.001000 0.001000 0.001000\n" +
                        BoxVertexLines(Point3(0, 0, 0), Point3(1, 1, 1));
    EXPECT_EQ(ReadFile(Frame(0)),
              std::string(HEADER) + block + BoxFaceLines(1) + block + BoxFaceLines(9));
    EXPECT_EQ(host.ProgressEnds(), 1);
}

TEST_F(TriExport, DecliningTheCancelGoesOn)
{
    for (const char* name : {"A", "B", "C"})
        scene.AddBox(name, Point3(0, 0, 0), Point3(1, 1, 1));
    MemHost host(scene);
    host.SetAnimRange(0, 1 * GetTicksPerFrame());
    host.CancelAtUpdate(2, IDNO);
    EXPECT_EQ(RunExporter(TRIANGLE_EXPORTER, dir.Path("lift.ttr"), host), HOST_EXPORT_SUCCEEDED);
    EXPECT_EQ(host.GetCancel(), FALSE);
    EXPECT_EQ(ListFiles(dir.Root()), (std::vector<std::string>{"lift000.ttr", "lift001.ttr"}));
    // Numbering starts again in every file. The third box of frame 1 has base 17; if the count ran
    // on from frame 0, it would be 41.
    EXPECT_NE(ReadFile(Frame(1)).find(BoxFaceLines(17)), std::string::npos);
    ASSERT_EQ(host.Messages().size(), 1u);
    EXPECT_EQ(host.Messages()[0].text, "Really Cancel");
}

struct FrameNameCase {
    const char* name;
    int frame;
    const char* expected;
};

// Only a dot in the last path part starts an extension, and the last such dot counts. Without one
// the whole file name is dropped and just the number is left. Three digits are the least, not the
// most: frame 1000 gives four.
TEST(TriFrameName, ReplacesTheExtension)
{
    const FrameNameCase cases[] = {
        {"C:\\maps\\lift.ttr", 0, "C:\\maps\\lift000.ttr"},
        {"C:\\maps\\lift.ttr", 1, "C:\\maps\\lift001.ttr"},
        {"/maps/lift.ttr", 1000, "/maps/lift1000.ttr"},
        {"/maps/lift.old.ttr", 12, "/maps/lift.old012.ttr"},
        {"lift", 0, "000.ttr"},
        {"lift", 3, "003.ttr"},
        {".ttr", 2, "002.ttr"},
        // A '.' of a folder is no extension: the files stay in that folder.
        {"/maps/v1.2/lift", 4, "/maps/v1.2/004.ttr"},
        {"/maps/v1.2/lift.ttr", 4, "/maps/v1.2/lift004.ttr"},
    };
    for (const FrameNameCase& c : cases)
        EXPECT_EQ(MakeFrameFileName(c.name, c.frame), c.expected) << c.name << " " << c.frame;
}

// The folder is longer than 1200 characters and need not exist, as only the text is formed.
// Nothing may be cut from it.
TEST(TriFrameName, LongNamesAreKeptWhole)
{
    std::string folder = "/" + std::string(1200, 'f') + "/";
    EXPECT_EQ(MakeFrameFileName(folder + "lift.ttr", 5), folder + "lift005.ttr");
}

// The working folder belongs to the whole process, so it is saved first and must be put back for
// the tests that follow.
TEST(TriFrameName, NameWithoutDotWritesIntoTheCurrentFolder)
{
    TempDir dir;
    MemScene scene;
    scene.AddBox("A", Point3(0, 0, 0), Point3(1, 1, 1));
    MemHost host(scene);
    host.SetAnimRange(0, GetTicksPerFrame());
    char saved[4096];
    ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
    ASSERT_EQ(chdir(dir.Root().c_str()), 0);
    int result = RunExporter(TRIANGLE_EXPORTER, "lift", host);
    // Goes back before the result is checked, so that a failed check can't leave the process in
    // the temporary folder.
    ASSERT_EQ(chdir(saved), 0);
    EXPECT_EQ(result, HOST_EXPORT_SUCCEEDED);
    EXPECT_EQ(ListFiles(dir.Root()), (std::vector<std::string>{"000.ttr", "001.ttr"}));
}

} // namespace
