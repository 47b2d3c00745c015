// levelgen, then bspbuild, on the tiny preset: what bspbuild hands the light
// compiler must be a sound tree over the whole level.
#include "bspcheck.h"
#include "testcommon.h"

#include "tablelib.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>

namespace {

// Corners of split triangles are written with six significant digits; the
// tiny level stays below 2000 units, so they are within 0.01 of exact.
constexpr double ROAD_TOLERANCE = 0.02;

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Both tools run once for the whole suite, and the tests share the folder, the printed output and
// the parsed BSP file through the static pointers.
class Road : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir = new TempDir();
        ASSERT_TRUE(std::ifstream(TOOL_BIN_DIR "/levelgen").good()) << "levelgen is not built";
        ToolRun gen = RunTool("levelgen", {"-p", "tiny", "tiny.tn1"}, {.cwd = dir->Root()});
        ASSERT_EQ(gen.status, 0) << gen.output;
        // This needs the tiny.tn1 that levelgen has just written. With no output name given, the
        // result goes to tiny.tn2, which is read next.
        build = new ToolRun(RunTool("bspbuild", {"tiny.tn1"}, {.cwd = dir->Root()}));
        ASSERT_EQ(build->status, 0) << build->output;
        bsp = new CheckedBsp(ReadBspFile(dir->Path("tiny.tn2")));
    }

    static void TearDownTestSuite()
    {
        // Deleting a null pointer does nothing, so this also works after a setup that stopped at a
        // failed assertion.
        delete bsp;
        delete build;
        delete dir;
        bsp = nullptr;
        build = nullptr;
        dir = nullptr;
    }

    static int Stat(const std::string& label)
    {
        // Figures are printed as a number, a blank and a label. For "12 Tree depth", at is the
        // blank before "Tree" and start follows the newline before it, so "12" is converted. On
        // the first line of the output rfind finds nothing, and npos + 1 wraps to 0, the start of
        // the text.
        size_t at = build->output.find(" " + label + "\n");
        size_t start = build->output.rfind('\n', at) + 1;
        return atoi(build->output.substr(start, at - start).c_str());
    }

    // The TN1 entities that are not meshes, as key/value pairs in file order.
    static std::vector<Pairs> Tn1Things()
    {
        std::vector<Pairs> things;
        TR_Entity* list = LoadTRIFile(dir->Path("tiny.tn1").c_str());
        // The walk begins two steps past what LoadTRIFile returned, so neither that record nor the
        // one after it counts as a thing. An entity with a "faces" table is a mesh and is left
        // out.
        for (TR_Entity* e = TR_NextEntity(TR_NextEntity(list)); e; e = TR_NextEntity(e)) {
            if (TR_FindTable(e, "faces"))
                continue;
            Pairs pairs;
            for (TR_KeyValue* kv = TR_GetKeyValues(e)->next; kv; kv = kv->next)
                pairs.emplace_back(kv->key, kv->value);
            things.push_back(pairs);
        }
        return things;
    }

    static TempDir* dir;
    static ToolRun* build;
    static CheckedBsp* bsp;
};

TempDir* Road::dir = nullptr;
ToolRun* Road::build = nullptr;
CheckedBsp* Road::bsp = nullptr;

TEST_F(Road, TheTreeIsSoundAndEveryIndexInRange)
{
    std::vector<std::string> problems = CheckBsp(*bsp, ROAD_TOLERANCE);
    // At most ten problems are printed, so a badly broken tree does not flood the log.
    for (size_t i = 0; i < problems.size() && i < 10; i++)
        ADD_FAILURE() << problems[i];
    EXPECT_GT(bsp->nodes.size(), 1u);
}

TEST_F(Road, FiguresMeetTheTargets)
{
    int in = Stat("Triangles in"), out = Stat("Triangles out");
    EXPECT_EQ(static_cast<size_t>(out), bsp->triangles.size());
    EXPECT_GE(out, in);
    // Splitting may add at most a quarter: 400 triangles in allow 500 out. The depth bound grows
    // with the logarithm, so 1024 triangles out allow a depth of 40.
    EXPECT_LE(out, in + in / 4);
    EXPECT_EQ(Stat("Tree depth"), TreeDepth(*bsp));
    EXPECT_LE(TreeDepth(*bsp), 4 * std::log2(static_cast<double>(out)));
    EXPECT_EQ(Stat("Bsp Nodes"), static_cast<int>(bsp->nodes.size()));
}

TEST_F(Road, TexturesInOrderOfFirstUse)
{
    const std::vector<std::string> expected = {
        "floor_tile", "ceiling_panel", "wall_brick", "pillar_stone", "crate_wood", "door_metal"};
    // Triangles name their texture by its index in this list, so the order counts as well as the
    // names.
    EXPECT_EQ(bsp->textures, expected);
}

TEST_F(Road, ThingsPassThroughUnchangedAndTheDoorBecomesAPolyEntity)
{
    std::vector<Pairs> things = Tn1Things();
    // The door is the only poly entity; its record stands where it stood.
    ASSERT_EQ(bsp->others.size(), things.size() + 1);
    EXPECT_EQ(bsp->numPolyEntities, 1);
    // Counts the things matched so far. It stands still at the door's record, which keeps the two
    // lists in step on either side of it.
    size_t t = 0;
    bool door = false;
    for (const Pairs& pairs : bsp->others) {
        if (!pairs.empty() && pairs[0] == Pairs::value_type("classname", "polyentity")) {
            const Pairs expected = {
                {"classname", "polyentity"}, {"polyentityindex", "0"}, {"name", "DOOR_1"},
                {"doortype", "slide"},       {"speed", "64"},          {"origin", "512 288 0"}};
            EXPECT_EQ(pairs, expected);
            door = true;
            continue;
        }
        // Without a door record nothing would be skipped, and the one extra entry in others would
        // run past the end of things.
        ASSERT_LT(t, things.size());
        EXPECT_EQ(pairs, things[t++]);
    }
    EXPECT_TRUE(door);
    // Only the door's triangles carry entity 0, all in its texture.
    int doorTriangles = 0;
    // A count is kept because the loop would also pass if no triangle carried the door's entity.
    for (const BspTriangle& tri : bsp->triangles)
        if (tri.entity_index == 0) {
            doorTriangles++;
            EXPECT_EQ(bsp->textures[tri.texture], "door_metal");
        } else {
            EXPECT_EQ(tri.entity_index, -1);
        }
    EXPECT_GT(doorTriangles, 0);
}

TEST_F(Road, PillarCornersAreSmoothAndWallsFlat)
{
    int smooth = 0;
    for (const BspTriangle& tri : bsp->triangles) {
        const BspPlane& plane = bsp->planes[tri.plane];
        // The plane record may face against the triangle, so its normal is turned to the
        // triangle's front before the angle is measured.
        Vec3 front = plane.normal * (tri.normal_agree ? 1.0 : -1.0);
        for (int v : tri.v) {
            const BspVertex& vertex = bsp->verts[v];
            EXPECT_EQ(vertex.texture, tri.texture);
            double along = Dot(vertex.normal, front);
            if (bsp->textures[tri.texture] == "pillar_stone") {
                EXPECT_EQ(tri.smoothing_group, 1);
                EXPECT_LT(along, 0.9999);         // averaged with the neighbouring side
                EXPECT_GT(along, std::sqrt(0.5)); // and within the 45 degrees to it
                smooth++;
            } else {
                // A flat corner carries its face's own normal, so no tolerance is needed as long
                // as the normals are written exactly, as (0, 0, 1) is.
                EXPECT_EQ(along, 1.0);
            }
        }
    }
    EXPECT_GT(smooth, 0);
}

TEST_F(Road, TheSameWorldGivesTheSameBytes)
{
    std::string first = ReadFile(dir->Path("tiny.tn2"));
    // A second output name keeps the first file for the comparison. Equal bytes mean that nothing
    // which varies between runs, such as addresses or the time, reaches the file.
    ToolRun again = RunTool("bspbuild", {"tiny.tn1", "again.tn2"}, {.cwd = dir->Root()});
    ASSERT_EQ(again.status, 0);
    EXPECT_EQ(ReadFile(dir->Path("again.tn2")), first);
}

} // namespace
