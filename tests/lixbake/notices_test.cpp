// Whole runs of the built lixbake on faulty input and odd command lines:
// standard output and the exit status stay what they are without the
// notices, and one line on standard error names the fault.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "bspfixture.h"
#include "lixrun.h"

namespace {

const std::string kBanner = "lixbake version 1.1\n";

// The standard output of a run with its closing seconds line cut off: runs
// compared here differ in their elapsed time at most.
std::string WithoutSeconds(const std::string& out)
{
    // The dollar sign ties the match to the end of the output, so a closing "   12 seconds." with
    // its newline goes, together with the spaces before it, and earlier text stays.
    return std::regex_replace(out, std::regex(" *[0-9]+ seconds\\.\n$"), "");
}

class LixbakeNotices : public LixbakeRun {};

TEST_F(LixbakeNotices, HelpAndVersionAloneAnswerAndSucceed)
{
    // A run without arguments gives the usage text that --help has to repeat. Its exit status is
    // left unchecked, as the test is about --help succeeding.
    RunResult usage = Run({});
    RunResult help = Run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out, usage.out);
    EXPECT_EQ(help.err, "");
    RunResult version = Run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(
        version.out, std::string("lixbake ") + TOOLCHAIN_VERSION + " (lixbake version 1.1)\n");
    EXPECT_EQ(version.err, "");
    // Beside other arguments they are options without a meaning, as before.
    ValidSquare().Write(Path("level.tn2"));
    // With a level named, --version no longer answers and ends the run: the level is baked as
    // usual and the option is merely reported.
    RunResult run = Run({"--version", "level"});
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(WithoutSeconds(run.out), WithoutSeconds(Run({"level"}).out));
    EXPECT_EQ(run.err, "lixbake: warning: option --version has no meaning and is ignored.\n");
}

TEST_F(LixbakeNotices, ValuesWithoutDigitsReadAsZeroAndAreNamed)
{
    ValidSquare().Write(Path("level.tn2"));
    const std::string given =
        " has no number, so it reads as 0 (a value follows the letter in the same argument): ";
    // Each row pairs an option lacking digits with its explicit zero form. Status -1 is expected
    // in the two rows where the run stops at a face too small to split, and 1 where the usage is
    // printed.
    const struct {
        std::string option, zero; // bare, and the same with an explicit 0
        int status;
        std::string meaning;
    } cases[] = {
        {"-f", "-f0", 0, "the light multiplier is 0 and every light-map byte comes out 1"},
        {"-fx", "-f0", 0, "the light multiplier is 0 and every light-map byte comes out 1"},
        {"-s.", "-s0", 0, "SmoothLightMaps is 0 and the light maps are not smoothed"},
        {"-o", "-o0", 1,
         "Oversampling is 0, which leaves no sample grid, and the usage is printed"},
        {"-L-", "-L0", -1,
         "MaxLightSamplesFloor is 0, so every lit floor or ceiling face must be split and the run "
         "stops at the first one too small to split"},
        {"-l", "-l0", -1,
         "MaxLightSamples is 0, so every lit face must be split and the run stops at the first "
         "one too small to split"},
        {"-ax", "-a0", 0, "the occlusion distance is 0 and ambient occlusion stays off"},
        {"-b", "-b0", 0, "0 passes of bounced light leave it off"},
        {"-r.", "-r0", 0, "the reflectance is 0 and bounced light carries nothing"},
    };
    for (const auto& c : cases) {
        RunResult bare = Run({c.option, "level"});
        RunResult zero = Run({c.zero, "level"});
        EXPECT_EQ(bare.status, c.status) << c.option << "\n" << bare.out;
        // The warning must not change the result: both spellings have to give the same standard
        // output, apart from the seconds.
        EXPECT_EQ(WithoutSeconds(bare.out), WithoutSeconds(zero.out)) << c.option;
        std::string warning = "lixbake: warning: option " + c.option + given + c.meaning + ".\n";
        // Compares the beginning alone, since a run that stops later may add its own message after
        // the warning.
        EXPECT_EQ(bare.err.substr(0, warning.size()), warning) << c.option;
        // An explicit 0 is a value the user chose, so it draws no warning even though the effect
        // is the same.
        EXPECT_EQ(zero.err.find("warning"), std::string::npos) << c.zero << "\n" << zero.err;
    }
}

TEST_F(LixbakeNotices, BareMultiplierMakesEveryByteOne)
{
    ValidSquare().Write(Path("level.tn2"));
    ASSERT_EQ(Run({"-f", "level"}).status, 0);
    std::string companion = ReadFile(Path("level.tb3"));
    std::string litLevel = ReadFile(Path("level.tn3"));
    // The light map's record is the one record of the companion.
    ASSERT_NE(litLevel.find("ostr_bin"), std::string::npos);
    // Needed for the check below to mean something: searching an empty string also yields npos, so
    // an empty companion would pass it.
    ASSERT_FALSE(companion.empty());
    EXPECT_EQ(companion.find_first_not_of('\1'), std::string::npos);
}

TEST_F(LixbakeNotices, LettersWithoutAMeaningAreNamed)
{
    ValidSquare().Write(Path("level.tn2"));
    RunResult plain = Run({"level"});
    // Covers an unknown letter, a dash alone and an unknown letter with digits. The warnings have
    // to come in the order of the arguments and quote each one whole, digits included.
    RunResult odd = Run({"-q", "-", "-x5", "level"});
    EXPECT_EQ(odd.status, 0);
    EXPECT_EQ(WithoutSeconds(odd.out), WithoutSeconds(plain.out));
    EXPECT_EQ(odd.err, "lixbake: warning: option -q has no meaning and is ignored.\n"
                       "lixbake: warning: option - has no meaning and is ignored.\n"
                       "lixbake: warning: option -x5 has no meaning and is ignored.\n");
    EXPECT_EQ(plain.err, "");
}

TEST_F(LixbakeNotices, FileWithoutBspEntityWarnsOfAnEmptyLitWorld)
{
    BspFixture fixture;
    // Position -1 leaves the fixture's own "bsp" entity out of the file.
    fixture.SetBspPosition(-1);
    fixture.AddEntity({{"classname", "worldspawn"}});
    fixture.Write(Path("other.tn2"));
    RunResult run = Run({"other.tn2"});
    EXPECT_EQ(run.status, 0) << run.out;
    // The 9 is the length of "0 Texture". Taking the text from the very start, banner included,
    // means the count has to be exactly 0, as "10 Texture" would not match there.
    EXPECT_EQ(run.out.substr(0, kBanner.size() + 9), kBanner + "0 Texture");
    EXPECT_EQ(run.err,
              "lixbake: warning: other.tn2 has no \"bsp\" entity: the lit world will be empty.\n");
}

TEST_F(LixbakeNotices, SecondBspEntityIsNamedWithItsPosition)
{
    BspFixture fixture = ValidSquare();
    fixture.AddEntity({{"classname", "worldspawn"}});
    // ValidSquare already brings one "bsp" entity, so this one is the second. The message must
    // give the positions of both.
    fixture.AddEntity({{"classname", "bsp"}, {"version", "3"}});
    fixture.Write(Path("two.tn2"));
    RunResult run = Run({"two"});
    EXPECT_EQ(FailedCheck(run), "!bsp");
    EXPECT_EQ(run.out.substr(0, kBanner.size()), kBanner);
    EXPECT_EQ(run.err, "lixbake: two.tn2: entity 4 is a second \"bsp\" entity (the first is "
                       "entity 1); a file holds one world.\n");
}

TEST_F(LixbakeNotices, ColourColumnWithoutItsPartnersIsNamed)
{
    const struct {
        std::vector<std::string> omitted;
        std::string missing;
    } cases[] = {
        {{"ambient_g"}, "column \"ambient_g\""},
        {{"ambient_b"}, "column \"ambient_b\""},
        {{"ambient_g", "ambient_b"}, "columns \"ambient_g\" and \"ambient_b\""},
    };
    for (const auto& c : cases) {
        // Built anew for each case, because a column once omitted would stay omitted in the next.
        BspFixture fixture = ValidSquare();
        for (const std::string& column : c.omitted)
            fixture.OmitColumn("triangles", column);
        fixture.Write(Path("cut.tn2"));
        RunResult run = Run({"cut"});
        // The run must stop at a failed check, and the message must name both missing columns
        // together when two are gone.
        EXPECT_EQ(FailedCheck(run), "0") << c.missing;
        EXPECT_EQ(run.err, "lixbake: table triangles has column \"ambient_r\" but no " + c.missing +
                               ": the ambient colour needs all three.\n");
    }
}

TEST_F(LixbakeNotices, FaceTooSmallToSplitNamesItsGridAndTheOption)
{
    BspFixture room;
    BuildSampleRoom(room);
    room.Write(Path("room.tn2"));
    ValidSquare().Write(Path("square.tn2"));
    // A 4 by 4 grid has 16 samples, over either limit, yet SamplesV is not above 4, so the check
    // fails and the run stops. In the second case the large -L value keeps floors and ceilings
    // under their limit, which leaves a wall as the first face to fail.
    const struct {
        std::vector<std::string> args;
        std::string check, notice;
    } cases[] = {
        // The floor square: a floor face, its limit set by -L.
        {{"-L4", "square"},
         "f->Map.SamplesV>4",
         "lixbake: face 0 cannot be split under the sample limit: its light map (or a part cut "
         "from it) of 4x4 lixels holds more than MaxLightSamplesFloor 4; raise it with -L."},
        // The room's walls: their limit is -l's.
        {{"-l3", "-L100000", "room"},
         "f->Map.SamplesV>4",
         "lixbake: face 2 cannot be split under the sample limit: its light map (or a part cut "
         "from it) of 4x4 lixels holds more than MaxLightSamples 3; raise it with -l."},
    };
    for (const auto& c : cases) {
        RunResult run = Run(c.args);
        EXPECT_EQ(FailedCheck(run), c.check) << c.args.back() << "\n" << run.err;
        EXPECT_EQ(run.err, c.notice + "\n") << c.args.back();
    }
}


// A level past the map format's 16-bit counts: 32769 planes and BSP nodes,
// and `triangles` small floor triangles apart from each other, one face
// each, with three world vertices each.
BspFixture PastTheMapFormat(int triangles)
{
    BspFixture fixture;
    fixture.AddTexture("floor");
    // One plane more than the limit of 32768. They are all alike, and the warnings expected below
    // count them without merging equal ones.
    for (int p = 0; p < 32769; p++)
        fixture.AddPlane(0, 0, 1, 0);
    for (int t = 0; t < triangles; t++) {
        // Lays the triangles out 200 to a row, 8 units apart; number 201 starts at x 8, y 8. Their
        // sides are 4 long, so neighbours never touch or share a vertex, and each adds three world
        // vertices of its own.
        const float x = float(t % 200) * 8, y = float(t / 200) * 8;
        FixtureTriangle triangle;
        triangle.v1 = AddFloorVertex(fixture, x, y);
        triangle.v2 = AddFloorVertex(fixture, x, y + 4);
        triangle.v3 = AddFloorVertex(fixture, x + 4, y + 4);
        fixture.AddTriangle(triangle);
    }
    FixtureNode node;
    // Puts the whole set of triangles on node 0, the one node that belongs to the tree.
    node.num_agree = triangles;
    fixture.AddNode(node);
    // The other nodes hang nowhere: the tree is node 0 alone.
    FixtureNode loose;
    for (int n = 1; n < 32769; n++)
        fixture.AddNode(loose);
    return fixture;
}

TEST_F(LixbakeNotices, CountsPastTheMapFormatAreWarnedEachOnce)
{
    const std::string tail = ", more than the 32768 that the OBM map format's 16-bit fields can "
                             "number.\n";
    const std::string tables = "lixbake: warning: the level has 32769 planes" + tail +
                               "lixbake: warning: the level has 32769 BSP nodes" + tail;
    // The triangle counts sit around the limit at three vertices each: 10922 give 32766, still
    // within it, and 10923 give 32769, just past it. With 32769 triangles the faces pass it too,
    // and the vertices number 98307.
    const struct {
        int triangles;
        std::string warnings;
    } cases[] = {
        {10922, tables},
        {10923, tables + "lixbake: warning: the level has 32769 world vertices" + tail},
        {32769, tables + "lixbake: warning: the level has 32769 faces" + tail +
                    "lixbake: warning: the level has 98307 world vertices" + tail},
    };
    for (const auto& c : cases) {
        PastTheMapFormat(c.triangles).Write(Path("big.tn2"));
        RunResult run = Run({"big"});
        EXPECT_EQ(run.status, 0) << run.out;
        // Comparing the whole of standard error shows that each warning comes once, in this order,
        // and that nothing else is reported. The status above shows that passing the limit does
        // not stop the run.
        EXPECT_EQ(run.err, c.warnings) << c.triangles;
    }
}

} // namespace
