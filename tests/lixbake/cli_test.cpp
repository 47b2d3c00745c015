// Whole runs of the built lixbake on small fixture files.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <limits>
#include <regex>
#include <string>
#include <vector>

#include "bspfixture.h"
#include "lixrun.h"
#include "tempdir.h"
#include "processors.h"

namespace {

// Runs the built lixbake on files made by the fixture and checks its exit status, what it prints
// and which files it leaves. A test writes its input under Path, calls Run and reads the
// RunResult. Tests of refusals mostly compare the whole output, which also proves that the run
// stopped before printing anything more, while tests of successful runs compare the start or
// search for single lines. Tables of cases start from a fresh fixture each round, so that one
// fault at a time is present. Files stay in the test's directory between rounds, so leftovers
// matter wherever existence is checked.
const std::string kBanner = "lixbake version 1.1\n";
// The default number of worker threads depends on the machine, so it is computed here and not
// written out like the other defaults.
const std::string kUsage = "Usage: lixbake [options] infile outfile\n"
                           "\nOptions:\n"
                           "\t -l %d = MaxLightSamples. [1000]\n"
                           "\t -L %d = MaxLightSamplesFloor. [1000]\n"
                           "\t -i    = Interpolate Face Normals. [0]\n"
                           "\t -s %d = Smooth light maps. [0]\n"
                           "\t -f %d = light multiplier. [512.00]\n"
                           "\t -o %d = Oversampling each way. [1]\n"
                           "\t -c    = Cast shadows off back faces. [0]\n"
                           "\t -j %d = Worker threads. [" +
                           std::to_string(UsableProcessors()) + "]\n" +
                           "\t -a %f = Ambient occlusion distance, 0 for none. [0]\n"
                           "\t -b %d = Passes of bounced light. [0]\n"
                           "\t -r %f = Reflectance of surfaces for bounced light. [0.50]\n";
const std::string kEmptyStatistics =
    "0 Textures\n0 Vertices\n0 Planes\n0 Triangles\n0 Bsp Nodes\n0 Lights\n\n";
// Allows a single digit only, so a run of ten seconds or more fails the match; the end anchor
// makes this the last line.
const std::regex kElapsedLine("     [0-9] seconds\\.\n$");

// Any failure of stat counts as absent, and a directory counts as present.
bool Exists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

TEST_F(LixbakeRun, NoArgumentsPrintsTheUsage)
{
    RunResult run = Run({});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, kBanner + kUsage);
}

TEST_F(LixbakeRun, CommandLinesWithoutAUsableNameGetTheUsage)
{
    // Options alone leave no file name, and a name of 252 characters is refused as input and as
    // output alike.
    const std::vector<std::vector<std::string>> cases = {
        {"-l500"},
        {"-i", "-c"},
        {std::string(252, 'a')},
        {"level", std::string(252, 'b')},
    };
    for (const auto& args : cases) {
        RunResult run = Run(args);
        EXPECT_EQ(run.status, 1) << args[0];
        // Only the end is compared, since other lines may come before the usage. The size is
        // tested first because the unsigned subtraction would wrap around on a shorter output.
        EXPECT_TRUE(run.out.size() >= kUsage.size() &&
                    run.out.compare(run.out.size() - kUsage.size(), kUsage.size(), kUsage) == 0)
            << run.out;
    }
}

TEST_F(LixbakeRun, OversamplingBelowOneOrReflectanceOutsideZeroToOneGetsTheUsage)
{
    // The input exists, so the failure can only come from the option.
    BspFixture().Write(Path("level.tn2"));
    for (const char* option : {"-o0", "-o-2", "-r1.5", "-r-0.5"}) {
        RunResult run = Run({option, "level"});
        EXPECT_EQ(run.status, 1) << option;
        EXPECT_NE(run.out.find(kUsage), std::string::npos) << option;
        // The file an accepted run of "level" would have made.
        EXPECT_FALSE(Exists(Path("level.tb3")));
    }
}

TEST_F(LixbakeRun, EmptyLevelRunsEndToEnd)
{
    BspFixture().Write(Path("level.tn2"));
    RunResult run = Run({"level"});
    EXPECT_EQ(run.status, 0) << run.out;
    // Only the start is compared here, as the later phases print lines of their own, of which the
    // next checks pick out a few.
    EXPECT_EQ(
        run.out.substr(0, kBanner.size() + kEmptyStatistics.size()), kBanner + kEmptyStatistics);
    // Even a level without textures has one texture system; a level with a single textured square
    // has two.
    EXPECT_NE(run.out.find("1 TextureSystems\n"), std::string::npos);
    EXPECT_NE(run.out.find("\n0 faces after merging\n"), std::string::npos);
    EXPECT_TRUE(std::regex_search(run.out, kElapsedLine)) << run.out;
}

TEST_F(LixbakeRun, OptionsAreConfirmedBeforeTheRun)
{
    BspFixture().Write(Path("level.tn2"));
    // Of these options -l prints its confirmation and -q and -m together print one line, in the
    // order given and ahead of the statistics.
    RunResult run = Run({"-l500", "-q", "-m", "level"});
    EXPECT_EQ(run.status, 0);
    const std::string head =
        kBanner + "MaxLightSamples set to 500.\n***MEAT mode.\n" + kEmptyStatistics;
    EXPECT_EQ(run.out.substr(0, head.size()), head);
}

TEST_F(LixbakeRun, ThreadCountsPastWhatFitsStopWithOneLine)
{
    BspFixture().Write(Path("level.tn2"));
    // The limit depends on the machine and the process, so the expected message is built from the
    // same function and not from a fixed number.
    const std::string most = std::to_string(MostWorkerThreads());
    for (const char* value : {"134217728", "100000"}) {
        RunResult run = Run({std::string("-j") + value, "level"});
        EXPECT_EQ(run.status, 1) << value;
        EXPECT_EQ(run.out, kBanner + "ParseOptions: -j " + value +
                               " is more worker threads than this process may start; the "
                               "largest value that fits is " +
                               most + ".\n")
            << value;
        EXPECT_FALSE(std::filesystem::exists(Path("level.tn3"))) << value;
    }
}

// Oversampling whose grids overflow their arithmetic (or, on any machine,
// its memory) stops once the faces are known, before any face is lit, with
// one line naming the option and the largest value that fits.
TEST_F(LixbakeRun, OversamplingPastWhatFitsStopsBeforeLighting)
{
    const std::string sample = PROJECT_ROOT_DIR "/examples/sample.tn2";
    // 46341 is the smallest number whose square no longer fits a 32-bit int: 46341 * 46341 =
    // 2147488281, above 2147483647, while 46340 squared is 2147395600. The first value is one
    // below the largest int.
    for (const char* value : {"2147483646", "46341", "1000000"}) {
        RunResult run = Run({std::string("-o") + value, "-j1", sample, "lit.tn3"});
        EXPECT_EQ(run.status, 1) << value;
        std::smatch match;
        // The number of faces and the largest value that fits are left open, the latter because it
        // depends on the machine's memory. The pattern is tied to the end of the output, so
        // nothing may follow the message.
        std::regex last(R"(\n(\d+) faces after merging\nLightWorld: -o )" + std::string(value) +
                        " needs light-map grids larger than this machine's memory or their "
                        R"(arithmetic can hold; the largest value that fits is (\d+)\.\n$)");
        ASSERT_TRUE(std::regex_search(run.out, match, last)) << run.out;
        int largest = std::stoi(match[2]);
        EXPECT_GE(largest, 1);
        // From 46341 on the square overflows on every machine, so a larger suggestion would itself
        // be refused.
        EXPECT_LT(largest, 46341);
        EXPECT_EQ(run.out.find("Lighting Progress"), std::string::npos);
        // Neither an output, nor its companion, nor a partly written companion may be left behind.
        EXPECT_FALSE(Exists(Path("lit.tn3"))) << value;
        EXPECT_FALSE(Exists(Path("lit.tb3"))) << value;
        EXPECT_FALSE(Exists(Path("lit.tb3.part"))) << value;
    }
}

struct NamesCase {
    std::vector<std::string> args;
    const char* companion; // the binary companion made beside the output
};

// Without a second name the output takes the name of the input. "level.tn2" gives way to the new
// extension, but an ending the tool does not know, as in out.xyz, is kept and the extension is
// added after it.
TEST_F(LixbakeRun, InputAndOutputNames)
{
    BspFixture().Write(Path("level.tn2"));
    // Input for the last case, where the blank after -l makes 500 the input name and "level" the
    // output name.
    BspFixture().Write(Path("500.tn2"));
    const NamesCase cases[] = {
        {{"level"}, "level.tb3"},
        {{"level.tn2", "out"}, "out.tb3"},
        {{"level.tn2", "out.xyz"}, "out.xyz.tb3"},
        {{"-l", "500", "level"}, "level.tb3"},
    };
    for (const NamesCase& c : cases) {
        RunResult run = Run(c.args);
        EXPECT_EQ(run.status, 0) << c.args[0] << run.out;
        EXPECT_TRUE(Exists(Path(c.companion))) << c.companion;
        // The first and the last case make the same file; without the removal the last could pass
        // on what the first left.
        std::remove(Path(c.companion).c_str());
    }
    // -l 500 level read 500.tn2: with it gone the run fails.
    std::remove(Path("500.tn2").c_str());
    // Fails although level.tn2 is still there, which shows that "level" was the output name.
    EXPECT_EQ(Run({"-l", "500", "level"}).status, 1);
}

TEST_F(LixbakeRun, OutputThatIsTheInputIsRefused)
{
    // One name with the output's extension, an output named like the input,
    // and an input that would be the output's companion.
    BspFixture().Write(Path("level.tn3"));
    BspFixture().Write(Path("level.tb3"));
    // Kept to show at the end that no refused run wrote to its input.
    const std::string original = ReadFile(Path("level.tn3"));
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"level.tn3"}, "LoadBspFile: output level.tn3 is the input file level.tn3.\n"},
        {{"level.tn3", "./level.tn3"},
         "LoadBspFile: output ./level.tn3 is the input file level.tn3.\n"},
        {{"level.tb3", "level.tn3"},
         "LoadBspFile: output level.tb3 is the input file level.tb3.\n"},
    };
    // "./level.tn3" and "level.tn3" differ as text but are one file, and both are refused. In the
    // last case the named output is free, and it is the companion level.tb3 that would fall on the
    // input, so the message names the companion.
    for (const Case& c : cases) {
        RunResult run = Run(c.args);
        EXPECT_EQ(run.status, 1) << c.args[0];
        EXPECT_EQ(run.out, kBanner + c.message);
    }
    EXPECT_EQ(ReadFile(Path("level.tn3")), original);
}

TEST_F(LixbakeRun, MissingInputFile)
{
    // The name has no extension, so the tool adds .tn2, and the message gives the name it really
    // tried.
    RunResult run = Run({"nothere"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, kBanner + "(TR)LoadTRIFile: File nothere.tn2 not found.\n");
}

// The square's two triangles lie in one plane with one texture and merge into a single face. The
// head is compared as one block, so the order of the lines counts as well as their numbers.
TEST_F(LixbakeRun, StatisticsOfASmallLevel)
{
    ValidSquare().Write(Path("square.tn2"));
    RunResult run = Run({"square"});
    EXPECT_EQ(run.status, 0) << run.out;
    // The phases up to the faces; the later phases print their own lines.
    const std::string head =
        kBanner + "1 Textures\n4 Vertices\n1 Planes\n2 Triangles\n1 Bsp Nodes\n1 Lights\n\n"
                  "2 TextureSystems\n0 Bad TextureSystems\n1 TextureSystems with std. scale\n"
                  "1 TextureSystems with std. offset\n0 Degenerately textured triangles\n"
                  "0 Non-orthogonally textured triangles\n"
                  "1 TextureSystems with std. orientation\n"
                  "TextureSystems with std. orientation counts\n"
                  "1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 \n"
                  "1 faces after merging\n";
    EXPECT_EQ(run.out.substr(0, head.size()), head);
    EXPECT_TRUE(std::regex_search(run.out, kElapsedLine)) << run.out;
}

TEST_F(LixbakeRun, OldVersionsAreRefused)
{
    // "03" is refused although its number is 3, so a version has to be written just as expected.
    // An entry without characters stands for a fixture whose version key is removed.
    for (const char* version : {"03", "2", ""}) {
        BspFixture fixture = ValidSquare();
        if (*version)
            fixture.SetBspKey("version", version);
        else
            fixture.RemoveBspKey("version");
        fixture.Write(Path("old.tn2"));
        RunResult run = Run({"old"});
        EXPECT_EQ(run.status, 1) << version;
        EXPECT_EQ(run.out, kBanner + "Old bsp version.\n") << version;
    }
}

TEST_F(LixbakeRun, MissingRequiredColumnsFailTheCheck)
{
    // ambient_b is missing here while ambient_r is present; leaving out the whole ambient colour
    // would be allowed.
    const std::pair<const char*, const char*> cases[] = {
        {"vertices", "tv"},           {"planes", "nDotp"},           {"textures", "name"},
        {"triangles", "v2"},          {"triangles", "entity_index"}, {"triangles", "ambient_b"},
        {"BspNodes", "num_children"}, {"BspNodes", "bs_radius"},
    };
    for (const auto& [table, column] : cases) {
        BspFixture fixture = ValidSquare();
        fixture.OmitColumn(table, column);
        fixture.Write(Path("cut.tn2"));
        // The failed check reads "0" for every column, so the table and column are added to the
        // test's own message to tell the cases apart.
        EXPECT_EQ(FailedCheck(Run({"cut"})), "0") << table << " " << column;
    }
}

TEST_F(LixbakeRun, SecondBspEntityFailsTheCheck)
{
    BspFixture fixture = ValidSquare();
    // ValidSquare already brings one bsp entity. The check that fails, "!bsp", requires that none
    // has been seen when another one arrives.
    fixture.AddEntity({{"classname", "bsp"}, {"version", "3"}});
    fixture.Write(Path("two.tn2"));
    EXPECT_EQ(FailedCheck(Run({"two"})), "!bsp");
}

// A change to a valid fixture that the run refuses, and the line with
// which it stops, exit status 1.
struct FaultCase {
    const char* what;
    // A plain function pointer, which a lambda converts to only if it captures nothing; whatever a
    // change needs has to come from the fixture or from namespace scope.
    void (*change)(BspFixture&);
    // Without the newline, which ExpectFault adds.
    const char* line;
};

// The run stopped at the fault: the banner, its line and nothing else.
void ExpectFault(const RunResult& run, const FaultCase& c)
{
    EXPECT_EQ(run.status, 1) << c.what;
    EXPECT_EQ(run.out, kBanner + c.line + "\n") << c.what;
}

TEST_F(LixbakeRun, IndicesOutsideTheirArraysAreRefused)
{
    // The square has 4 vertices, 2 triangles and one plane, texture and node, so a corner index of
    // 4 or a plane index of 1 is the first one past the end. entity_index 0 is out of range
    // because there are no poly entities; -1 stands for none.
    const FaultCase cases[] = {
        {"corner", [](BspFixture& f) { f.triangles[1].v3 = 4; },
         "CheckWorld: table triangles, row 1, column v3: index 4 out of range."},
        {"negative corner", [](BspFixture& f) { f.triangles[0].v1 = -1; },
         "CheckWorld: table triangles, row 0, column v1: index -1 out of range."},
        {"plane", [](BspFixture& f) { f.triangles[0].plane = 1; },
         "CheckWorld: table triangles, row 0, column plane: index 1 out of range."},
        {"texture", [](BspFixture& f) { f.triangles[1].texture = 3; },
         "CheckWorld: table triangles, row 1, column texture: index 3 out of range."},
        {"poly entity", [](BspFixture& f) { f.triangles[1].entity_index = 0; },
         "CheckWorld: table triangles, row 1, column entity_index: index 0 out of range."},
        {"vertex texture", [](BspFixture& f) { f.vertices[2].texture = 1; },
         "CheckWorld: table vertices, row 2, column texture: index 1 out of range."},
        {"node plane", [](BspFixture& f) { f.nodes[0].plane = 5; },
         "CheckWorld: table BspNodes, row 0, column plane: index 5 out of range."},
        {"child", [](BspFixture& f) { f.nodes[0].neg_child = 1; },
         "CheckWorld: table BspNodes, row 0, column neg_child: index 1 out of range."},
        {"range start", [](BspFixture& f) { f.nodes[0].start_back = 3; },
         "CheckWorld: table BspNodes, row 0, column start_back: index 3 out of range."},
        {"range count", [](BspFixture& f) { f.nodes[0].num_front = 3; },
         "CheckWorld: table BspNodes, row 0, column num_front: index 3 out of range."},
        {"negative count", [](BspFixture& f) { f.nodes[0].num_disagree = -1; },
         "CheckWorld: table BspNodes, row 0, column num_disagree: index -1 out of range."},
        {"cycle", [](BspFixture& f) { f.nodes[0].pos_child = 0; },
         "CheckWorld: table BspNodes, row 0, column pos_child: node 0 reached twice."},
        {"shared child",
         [](BspFixture& f) {
             // Node 1 becomes a child of both node 0 and node 2. No cycle arises, yet a node may
             // be reached only once from the root, and the fault is put on row 2, the second to
             // lead there.
             f.nodes.resize(3);
             f.nodes[0].pos_child = 1;
             f.nodes[0].neg_child = 2;
             f.nodes[2].pos_child = 1;
         },
         "CheckWorld: table BspNodes, row 2, column pos_child: node 1 reached twice."},
    };
    for (const FaultCase& c : cases) {
        // A new square for each case, so earlier changes do not pile up and mask the fault under
        // test.
        BspFixture fixture = ValidSquare();
        c.change(fixture);
        fixture.Write(Path("bad.tn2"));
        ExpectFault(Run({"bad"}), c);
    }
}

// With many rows the checks run on every thread, yet the fault reported is
// the one checking in order meets first: the lowest faulty row of the first
// check that fails.
TEST_F(LixbakeRun, TheFirstFaultInCheckingOrderIsReported)
{
    const FaultCase cases[] = {
        {"two faulty rows",
         [](BspFixture& f) {
             // The higher row is set first, but the report has to name row 1200, whichever thread
             // finds its fault sooner.
             f.vertices[2900].texture = 9;
             f.vertices[1200].texture = 7;
         },
         "CheckWorld: table vertices, row 1200, column texture: index 7 out of range."},
        {"an earlier check",
         [](BspFixture& f) {
             // A fault in row 0 of the triangles loses to one in row 2500 of the vertices, because
             // the check for finite vertex values comes before the check of the triangles' planes.
             f.triangles[0].plane = 9;
             f.vertices[2500].x = std::numeric_limits<float>::infinity();
         },
         "CheckWorld: table vertices, row 2500, column x: value inf is not a finite number."},
    };
    for (const FaultCase& c : cases) {
        BspFixture fixture = ValidSquare();
        // With the square's 4 vertices this makes 3004 rows, so the rows changed by the cases
        // exist.
        for (int i = 0; i < 3000; i++)
            fixture.AddVertex(FixtureVertex());
        c.change(fixture);
        fixture.Write(Path("many.tn2"));
        RunResult run = Run({"-j8", "many"});
        EXPECT_EQ(run.status, 1) << c.what;
        // The line closes the run, after the banner and the threads line.
        EXPECT_TRUE(run.out.ends_with(std::string("\n") + c.line + "\n")) << c.what << "\n"
                                                                          << run.out;
    }
}

// At namespace scope so that the lambdas in the case table can use these without capturing them,
// which the function pointer in FaultCase rules out.
const float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Faults found by the load checks beyond the indices.
TEST_F(LixbakeRun, LoadFaultsStopWithOneLine)
{
    // Cases that add a plane report row 1, since row 0 is the square's own. The limit on poly
    // entities is tried from above with 4; the test of values inside the ranges shows that 3 still
    // passes.
    const FaultCase cases[] = {
        {"vertex x", [](BspFixture& f) { f.vertices[1].x = kInf; },
         "CheckWorld: table vertices, row 1, column x: value inf is not a finite number."},
        {"vertex tv", [](BspFixture& f) { f.vertices[3].tv = -kInf; },
         "CheckWorld: table vertices, row 3, column tv: value -inf is not a finite number."},
        {"triangle area", [](BspFixture& f) { f.triangles[1].area = kNaN; },
         "CheckWorld: table triangles, row 1, column area: value nan is not a finite number."},
        {"triangle ambient", [](BspFixture& f) { f.triangles[0].ambient[1] = kInf; },
         "CheckWorld: table triangles, row 0, column ambient_g: value inf is not a finite "
         "number."},
        {"node radius", [](BspFixture& f) { f.nodes[0].bs_radius = kNaN; },
         "CheckWorld: table BspNodes, row 0, column bs_radius: value nan is not a finite "
         "number."},
        {"node box", [](BspFixture& f) { f.nodes[0].bb_max[2] = kInf; },
         "CheckWorld: table BspNodes, row 0, column bb_max_z: value inf is not a finite "
         "number."},
        {"plane distance", [](BspFixture& f) { f.AddPlane(0, 1, 0, kInf); },
         "CheckWorld: table planes, row 1, column nDotp: value inf is not a finite number."},
        {"plane normal long", [](BspFixture& f) { f.AddPlane(0, 2, 0, 5); },
         "CheckWorld: table planes, row 1, columns nx ny nz: normal of length 2 is not a unit "
         "vector."},
        {"plane normal zero", [](BspFixture& f) { f.AddPlane(0, 0, 0, 0); },
         "CheckWorld: table planes, row 1, columns nx ny nz: normal of length 0 is not a unit "
         "vector."},
        {"negative poly entities", [](BspFixture& f) { f.SetBspKey("NumPolyEntities", "-1"); },
         "CheckWorld: key NumPolyEntities: count -1 out of range."},
        {"poly entities beyond triangles and entities",
         [](BspFixture& f) { f.SetBspKey("NumPolyEntities", "4"); },
         "CheckWorld: key NumPolyEntities: count 4 out of range."},
        {"huge poly entity count",
         [](BspFixture& f) { f.SetBspKey("NumPolyEntities", "2147483647"); },
         "CheckWorld: key NumPolyEntities: count 2147483647 out of range."},
        {"ranges of two nodes",
         [](BspFixture& f) {
             // Node 0 already lists triangles 0 and 1 as agreeing, and the new node 1 claims
             // triangle 1 as its back triangle. Each triangle may belong to only one range, and
             // the message names both claims.
             f.nodes.resize(2);
             f.nodes[0].pos_child = 1;
             f.nodes[1].start_back = 1;
             f.nodes[1].num_back = 1;
         },
         "CheckWorld: table BspNodes, row 1, column start_back: triangle 1 is also in row 0, "
         "column start_agree."},
        {"ranges of one node",
         [](BspFixture& f) {
             // The same clash within one node: the front range takes triangle 1, which the agree
             // range 0 to 1 also covers. The agree range is the one reported and the front range
             // is named as the earlier owner.
             f.nodes[0].start_front = 1;
             f.nodes[0].num_front = 1;
         },
         "CheckWorld: table BspNodes, row 0, column start_agree: triangle 1 is also in row 0, "
         "column start_front."},
        {"point light intensity",
         [](BspFixture& f) {
             f.AddEntity({{"classname", "thing"},
                          {"thingtype", "OMNILIGHT"},
                          {"origin", "1 2 3"},
                          {"color", "1 1 1"},
                          {"intensity", "nan"}});
         },
         "ReadLight: point light at 1 2 3 has a non-finite \"intensity\"."},
        {"point light origin",
         [](BspFixture& f) {
             // 1e39 is beyond the largest float, about 3.4e38, so it turns into infinity on
             // reading; the message shows it as "inf".
             f.AddEntity({{"classname", "thing"},
                          {"thingtype", "OMNILIGHT"},
                          {"origin", "1 1e39 3"},
                          {"intensity", "1"}});
         },
         "ReadLight: point light at 1 inf 3 has a non-finite \"origin\"."},
        {"point light colour",
         [](BspFixture& f) {
             f.AddEntity({{"classname", "thing"},
                          {"thingtype", "OMNILIGHT"},
                          {"origin", "1 2 3"},
                          {"color", "1 -inf 1"}});
         },
         "ReadLight: point light at 1 2 3 has a non-finite \"color\"."},
        {"point light attenuation",
         [](BspFixture& f) {
             f.AddEntity({{"classname", "thing"},
                          {"thingtype", "OMNILIGHT"},
                          {"origin", "1 2 3"},
                          {"attenuation", "100 infinity"}});
         },
         "ReadLight: point light at 1 2 3 has a non-finite \"attenuation\"."},
        {"spot light direction",
         [](BspFixture& f) {
             // Hotspot and falloff are given as well, since a spot light that lacks one of them is
             // turned into a point light and would be reported as one.
             f.AddEntity({{"classname", "thing"},
                          {"thingtype", "SPOTLIGHT"},
                          {"origin", "1 2 3"},
                          {"direction", "0 nan -1"},
                          {"hotspot", "40"},
                          {"falloff", "60"}});
         },
         "ReadLight: spot light at 1 2 3 has a non-finite \"direction\"."},
        {"spot light aspect",
         [](BspFixture& f) {
             f.AddEntity({{"classname", "thing"},
                          {"thingtype", "SPOTLIGHT"},
                          {"origin", "1 2 3"},
                          {"direction", "0 0 -1"},
                          {"aspect", "inf"},
                          {"normal", "0 1 0"},
                          {"hotspot", "40"},
                          {"falloff", "60"}});
         },
         "ReadLight: spot light at 1 2 3 has a non-finite \"aspect\"."},
        {"spot light normal",
         [](BspFixture& f) {
             // The normal is read only when there is an aspect, so a valid aspect has to accompany
             // the faulty normal.
             f.AddEntity({{"classname", "thing"},
                          {"thingtype", "SPOTLIGHT"},
                          {"origin", "1 2 3"},
                          {"direction", "0 0 -1"},
                          {"aspect", "2"},
                          {"normal", "0 1e39 0"},
                          {"hotspot", "40"},
                          {"falloff", "60"}});
         },
         "ReadLight: spot light at 1 2 3 has a non-finite \"normal\"."},
        {"spot light hotspot",
         [](BspFixture& f) {
             f.AddEntity({{"classname", "thing"},
                          {"thingtype", "SPOTLIGHT"},
                          {"origin", "1 2 3"},
                          {"direction", "0 0 -1"},
                          {"hotspot", "1e39"},
                          {"falloff", "60"}});
         },
         "ReadLight: spot light at 1 2 3 has a non-finite \"hotspot\"."},
        {"spot light falloff",
         [](BspFixture& f) {
             // An infinite falloff still counts as given: the light stays a spot light and is
             // refused, unlike one without the key.
             f.AddEntity({{"classname", "thing"},
                          {"thingtype", "SPOTLIGHT"},
                          {"origin", "1 2 3"},
                          {"direction", "0 0 -1"},
                          {"hotspot", "40"},
                          {"falloff", "-inf"}});
         },
         "ReadLight: spot light at 1 2 3 has a non-finite \"falloff\"."},
    };
    for (const FaultCase& c : cases) {
        BspFixture fixture = ValidSquare();
        c.change(fixture);
        fixture.Write(Path("bad.tn2"));
        ExpectFault(Run({"bad"}), c);
    }
}

// Values at the edge of what the checks allow still run.
TEST_F(LixbakeRun, ValuesInsideTheCheckedRangesRun)
{
    // Each case sits just inside a limit that the tests above cross: a count of 3 where 4 is
    // refused, a normal of length 1.005 where 2 is refused, and 3e38, which a float can still
    // hold.
    const std::pair<const char*, void (*)(BspFixture&)> cases[] = {
        {"poly entities up to triangles and entities",
         [](BspFixture& f) { f.SetBspKey("NumPolyEntities", "3"); }},
        {"nearly unit normal", [](BspFixture& f) { f.AddPlane(0, 1.005f, 0, 5); }},
        {"huge finite values",
         [](BspFixture& f) {
             f.vertices[0].tu = 3e38f;
             f.nodes[0].bs_radius = 3e38f;
         }},
        {"touching ranges",
         [](BspFixture& f) {
             // The square's two triangles are split between the nodes: node 0 takes triangle 0 and
             // node 1 takes triangle 1, so the ranges touch without overlapping. start_front 2 is
             // one past the last triangle, which is allowed for an empty range.
             f.nodes.resize(2);
             f.nodes[0].pos_child = 1;
             f.nodes[0].num_agree = 1;
             f.nodes[1].start_agree = 1;
             f.nodes[1].num_agree = 1;
             f.nodes[1].start_front = 2;
         }},
        {"spot light that falls back to a point light",
         [](BspFixture& f) {
             // No falloff, so this loads as a point light and the demands on a spot light's frame
             // do not apply.
             f.AddEntity({{"classname", "thing"},
                          {"thingtype", "SPOTLIGHT"},
                          {"origin", "1 2 3"},
                          {"direction", "0 0 -1"},
                          {"hotspot", "40"}});
         }},
    };
    for (const auto& [what, change] : cases) {
        BspFixture fixture = ValidSquare();
        change(fixture);
        fixture.Write(Path("edge.tn2"));
        RunResult run = Run({"edge"});
        EXPECT_EQ(run.status, 0) << what << "\n" << run.out;
    }
}

TEST_F(LixbakeRun, RowCountsPastTheEndOfATableAreRefused)
{
    // Each header ends in its row count and a blank. The expected line names the count after it
    // has been raised by one.
    const std::pair<const char*, const char*> cases[] = {
        {"table vertices 4 ", "BuildWorld: table vertices: row count 5 runs past the end of "
                              "the table."},
        {"table BspNodes 1 ", "BuildWorld: table BspNodes: row count 2 runs past the end of "
                              "the table."},
    };
    for (const auto& [header, line] : cases) {
        ValidSquare().Write(Path("level.tn2"));
        std::string text = ReadFile(Path("level.tn2"));
        size_t at = text.find(header);
        ASSERT_NE(at, std::string::npos) << header;
        std::string longer = header;
        // The last character is the blank, so the digit is the one before it: "table vertices 4 "
        // becomes "table vertices 5 ". This works only for counts of one digit below 9.
        longer[longer.size() - 2]++;
        // Both headers have the same length, so nothing else in the file moves; only the count
        // disagrees with the rows that follow.
        text.replace(at, longer.size(), longer);
        // Opened in binary mode so that the text goes back byte for byte.
        FILE* file = std::fopen(Path("long.tn2").c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
        RunResult run = Run({"long"});
        EXPECT_EQ(run.status, 1) << header;
        EXPECT_EQ(run.out, kBanner + line + "\n") << header;
    }
}

struct SpotCase {
    const char* direction;
    // Both values in one string, split at the bar: "2|0 1 0" is aspect 2 with normal 0 1 0, and
    // "2|" is an aspect without a normal key.
    const char* aspectAndNormal; // null for neither key
    const char* fault;           // null when the light is usable
};

TEST_F(LixbakeRun, SpotLightsWithoutAUsableFrameAreRefused)
{
    // A zero direction is reported whether or not there is a normal. A missing normal counts as
    // one of zero length. Lying along the direction includes pointing the opposite way, as 1 2 3
    // does to -2 -4 -6, and an aspect of 0 does not lift that demand. The last three pass: a
    // normal at a right angle, a very short direction and a normal slightly off the right angle.
    const SpotCase cases[] = {
        {"0 0 0", nullptr, "a zero-length direction"},
        {"0 0 0", "2|0 1 0", "a zero-length direction"},
        {"0 0 -1", "2|", "a zero-length normal"},
        {"0 0 -1", "2|0 0 0", "a zero-length normal"},
        {"0 0 -1", "2|0 0 3", "a normal along its direction"},
        {"-2 -4 -6", "0|1 2 3", "a normal along its direction"},
        {"0 0 -1", "2|0 1 0", nullptr},
        {"0 0 -0.000001", nullptr, nullptr},
        {"1 0 0", "0.5|0.001 1 0", nullptr},
    };
    for (const SpotCase& c : cases) {
        BspFixture fixture = ValidSquare();
        // The message repeats the origin, so its numbers are ones that print back unchanged.
        FixtureKeys spot = {{"classname", "thing"},   {"thingtype", "SPOTLIGHT"},
                            {"origin", "8 16.5 -24"}, {"color", "1 1 1"},
                            {"intensity", "100"},     {"direction", c.direction},
                            {"hotspot", "40"},        {"falloff", "60"}};
        if (c.aspectAndNormal) {
            std::string both = c.aspectAndNormal;
            size_t bar = both.find('|');
            spot.push_back({"aspect", both.substr(0, bar)});
            // For "2|" the bar is at 1 and the size is 2, so the test fails and the key is left
            // out altogether rather than written without a value.
            if (bar + 1 < both.size())
                spot.push_back({"normal", both.substr(bar + 1)});
        }
        fixture.AddEntity(spot);
        fixture.Write(Path("spot.tn2"));
        RunResult run = Run({"spot"});
        std::string what =
            std::string(c.direction) + " / " + (c.aspectAndNormal ? c.aspectAndNormal : "-");
        if (!c.fault) {
            EXPECT_EQ(run.status, 0) << what << "\n" << run.out;
            // The light is usable, so there is no message to compare.
            continue;
        }
        EXPECT_EQ(run.status, 1) << what;
        EXPECT_EQ(run.out, kBanner + "ReadLight: spot light at 8 16.5 -24 has " + c.fault + ".\n")
            << what;
    }
}

// The tree is followed from the root, and no node refers to node 1. Its link to node 0 would make
// node 0 be reached twice if node 1 were itself part of the tree.
TEST_F(LixbakeRun, NodesUnreachedFromTheRootAreAllowed)
{
    BspFixture fixture = ValidSquare();
    fixture.nodes.resize(2);
    fixture.nodes[1].pos_child = 0; // points at the root but is not below it
    fixture.Write(Path("loose.tn2"));
    EXPECT_EQ(Run({"loose"}).status, 0);
}

TEST_F(LixbakeRun, LargeNodeListsAreMerged)
{
    // 2500 triangles in one list: a strip of squares along x.
    BspFixture fixture;
    fixture.AddTexture("floor");
    fixture.AddPlane(0, 0, 1, 0);
    const int squares = 1250;
    // One more column of vertices than there are squares, two to a column: vertex 2 * i lies at y
    // = 0 and 2 * i + 1 at y = 64. The texture coordinates grow by 1 every 64 units, the same on
    // every square, so the texture puts no bar in the way of merging.
    for (int i = 0; i <= squares; i++)
        for (int y : {0, 64}) {
            FixtureVertex v;
            v.x = float(i * 64);
            v.y = float(y);
            v.tu = float(i);
            v.tv = float(y / 64);
            fixture.AddVertex(v);
        }
    for (int i = 0; i < squares; i++) {
        FixtureTriangle t;
        // For square 0 the corners are 0, 1, 3 and 2, which runs around the square: (0, 0), (0,
        // 64), (64, 64), (64, 0).
        int a = 2 * i, b = 2 * i + 1, c = 2 * i + 3, d = 2 * i + 2;
        t.v1 = a, t.v2 = b, t.v3 = c;
        fixture.AddTriangle(t);
        // v1 stays at a, so the second triangle is a, c, d and shares the diagonal from a to c
        // with the first.
        t.v2 = c, t.v3 = d;
        fixture.AddTriangle(t);
    }
    FixtureNode node;
    // All 2500 triangles go into the agree list of a single node, the long list this test is
    // about.
    node.num_agree = 2 * squares;
    fixture.AddNode(node);
    fixture.Write(Path("strip.tn2"));
    RunResult run = Run({"strip"});
    // Shows only the last 300 characters on failure; the size is compared first so that the
    // subtraction cannot wrap around on a short output.
    EXPECT_EQ(run.status, 0) << run.out.substr(run.out.size() > 300 ? run.out.size() - 300 : 0);
    // Collinear corners pass, so each face takes 62 triangles before its
    // loop reaches 64 vertices: 2500 / 62 rounded up.
    EXPECT_NE(run.out.find("\n41 faces after merging\n"), std::string::npos);
    EXPECT_EQ(run.out.find("Assertion failed"), std::string::npos);
}

} // namespace
