// lixview as a user runs it: usage, version, bad options, the files it
// writes and what it prints about saturation.
#include <algorithm>
#include <cstdio>
#include <filesystem>

#include <gtest/gtest.h>

#include "lixviewfixture.h"

using testcommon::FileExists;
using testcommon::TempDir;
using testcommon::ToolRun;

namespace {

// Counts newline characters, so a last line without one is not counted. A result of 1 therefore
// also demands that the message ends its line.
int CountLines(const std::string& text)
{
    return int(std::count(text.begin(), text.end(), '\n'));
}

} // namespace

TEST(LixviewCli, HelpAndVersionExitZero)
{
    ToolRun help = RunLixview({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.output.find("Usage: lixview [options] level.obm|level.tn3 [outdir]"),
              std::string::npos);
    ToolRun version = RunLixview({"--version"});
    EXPECT_EQ(version.status, 0);
    // The version text is compared whole, newline included, whereas the help text need only
    // contain the usage line.
    EXPECT_EQ(version.output, "lixview " TOOLCHAIN_VERSION "\n");
}

TEST(LixviewCli, BadCommandLinesGiveOneLineAndExitOne)
{
    // The test creates none of the files named here. An option error must therefore win over a
    // file that cannot be opened, and the limits themselves are refused: 0 for the scale, 180 for
    // the field of view.
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{}, "lixview: give one level file"},
        {{"a.tn3", "b", "c"}, "lixview: give one level file"},
        {{"--frobnicate", "a.tn3"}, "lixview: unknown option --frobnicate"},
        {{"--scale"}, "lixview: option --scale needs a value"},
        {{"--scale", "0", "a.tn3"}, "lixview: option --scale: 0 is not a whole number"},
        {{"--size", "640", "a.tn3"}, "lixview: option --size: 640 is not WxH"},
        {{"--eye", "1,2", "a.tn3"}, "lixview: option --eye: 1,2 is not x,y,z"},
        {{"--fov", "180", "a.tn3"}, "lixview: option --fov: 180 is not between"},
        {{"--only", "atlas,movie", "a.tn3"}, "lixview: option --only: no output movie"},
        {{"/nonexistent/level.obm"}, "lixview: /nonexistent/level.obm: cannot open the file"},
        {{"level.obm", "/nonexistent"}, "lixview: /nonexistent: no such directory"},
    };
    for (const auto& c : cases) {
        ToolRun run = RunLixview(c.args);
        EXPECT_EQ(run.status, 1) << c.message;
        // rfind with position 0 matches only at the start, so the rest of the line, such as the
        // allowed range, is left free.
        EXPECT_EQ(run.output.rfind(c.message, 0), 0u) << run.output;
        EXPECT_EQ(CountLines(run.output), 1) << run.output;
    }
}

TEST(LixviewCli, WritesEveryOutputBesideTheInputOrIntoTheDirectory)
{
    TempDir dir;
    BakedLevel level;
    // A fatal assertion inside a helper returns from the helper alone. The wrapper ends the test
    // too, which would otherwise go on with level paths that were never filled in.
    ASSERT_NO_FATAL_FAILURE(BakeLevel(dir, "tiny", {}, &level));
    const char* suffixes[] = {
        "-atlas.png", "-dimmers.png", "-view.png", "-plan.png", ".glb", ".html"};
    ToolRun beside = RunLixview({level.obm});
    ASSERT_EQ(beside.status, 0) << beside.output;
    for (const char* s : suffixes) {
        EXPECT_TRUE(FileExists(dir.Path(std::string("tiny") + s))) << s;
        EXPECT_NE(beside.output.find(dir.Path(std::string("tiny") + s)), std::string::npos) << s;
    }
    // A finished run must leave no partial file beside the .glb.
    EXPECT_FALSE(FileExists(dir.Path("tiny.glb.part")));

    // The directory has to exist beforehand, since lixview refuses a missing one instead of
    // creating it.
    std::filesystem::create_directory(dir.Path("out"));
    ToolRun only = RunLixview({"--only", "view,plan", level.tn3, dir.Path("out")});
    ASSERT_EQ(only.status, 0) << only.output;
    EXPECT_EQ(testcommon::ListFiles(dir.Path("out")),
              (std::vector<std::string>{"tiny-plan.png", "tiny-view.png"}));
    ToolRun skip = RunLixview({"--skip", "html,glb,view", level.tn3, dir.Path("out")});
    ASSERT_EQ(skip.status, 0) << skip.output;
    // The view listed here is left from the --only run above: --skip leaves out writing a file but
    // does not delete an older one. The atlas and dimmer sheets are what this run adds.
    EXPECT_EQ(testcommon::ListFiles(dir.Path("out")),
              (std::vector<std::string>{
                  "tiny-atlas.png", "tiny-dimmers.png", "tiny-plan.png", "tiny-view.png"}));
}

TEST(LixviewCli, ViewSizeAndDimmerChoiceShapeTheView)
{
    TempDir dir;
    BakedLevel level;
    ASSERT_NO_FATAL_FAILURE(BakeLevel(dir, "sample", {}, &level));
    ASSERT_EQ(
        RunLixview({"--only", "view", "--size", "320x200", "--auto-view", level.obm}).status, 0);
    // Read now, because the next run writes its picture to the same path.
    Image on = ReadPng(dir.Path("sample-view.png"));
    EXPECT_EQ(on.width, 320);
    EXPECT_EQ(on.height, 200);
    ToolRun off = RunLixview(
        {"--only", "view", "--size", "320x200", "--auto-view", "--dimmers", "none", level.obm});
    ASSERT_EQ(off.status, 0) << off.output;
    Image dark = ReadPng(dir.Path("sample-view.png"));
    // The dimmers' light is blue: switching them off takes blue away and
    // never adds light anywhere.
    long bluer = 0;
    for (size_t i = 0; i < on.rgb.size(); i += 3) {
        EXPECT_LE(dark.rgb[i + 2], on.rgb[i + 2]) << i;
        // The bytes are promoted to int before the 8 is added, so a dark value of 250 gives 258
        // and does not wrap. The margin keeps tiny rounding differences out of the count.
        bluer += on.rgb[i + 2] > dark.rgb[i + 2] + 8;
    }
    EXPECT_GT(bluer, 100);
    // A well-formed name can only be refused once the level is loaded, as the message speaks of
    // the level's own dimmers.
    ToolRun unknown = RunLixview({"--only", "view", "--dimmers", "DIM_NOWHERE", level.obm});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_EQ(unknown.output, "lixview: option --dimmers: the level has no dimmer DIM_NOWHERE\n");
}

TEST(LixviewCli, SaturationIsReportedAndOverAQuarterWarnsAboutTheMultiplier)
{
    TempDir dir;
    BakedLevel normal, bright;
    ASSERT_NO_FATAL_FAILURE(BakeLevel(dir, "sample", {}, &normal));
    ToolRun plain = RunLixview({"--only", "atlas", normal.tn3});
    ASSERT_EQ(plain.status, 0) << plain.output;
    EXPECT_NE(plain.output.find("lixels saturated"), std::string::npos) << plain.output;
    EXPECT_EQ(plain.output.find("Warning"), std::string::npos) << plain.output;

    // Both bakes are called "sample", so the bright one needs its own directory to keep the files
    // apart.
    TempDir brightDir;
    // The large multiplier pushes enough lixels to the clamp to cross the quarter at which the
    // warning appears.
    ASSERT_NO_FATAL_FAILURE(BakeLevel(brightDir, "sample", {"-f4096"}, &bright));
    ToolRun hot = RunLixview({"--only", "atlas", bright.obm});
    ASSERT_EQ(hot.status, 0) << hot.output;
    EXPECT_NE(hot.output.find("Warning: over a quarter of the lixels reached the clamp"),
              std::string::npos)
        << hot.output;
    EXPECT_NE(hot.output.find("lixbake -f"), std::string::npos) << hot.output;
}

TEST(LixviewCli, TheSampleLevelsDefaultBakeShowsFalloff)
{
    // The generated levels are lit for lixbake's default multiplier: few
    // lixels at the clamp, a wide spread of light over the floors.
    TempDir dir;
    BakedLevel level;
    ASSERT_NO_FATAL_FAILURE(BakeLevel(dir, "sample", {}, &level));
    ToolRun run = RunLixview({"--only", "atlas", level.obm});
    ASSERT_EQ(run.status, 0) << run.output;
    long saturated = 0, lixels = 0;
    // Parsing starts after the first newline, so the count is expected on the second line of
    // output. A result of 2 means both numbers were read.
    ASSERT_EQ(std::sscanf(run.output.c_str() + run.output.find('\n') + 1,
                          "%ld of %ld lixels saturated", &saturated, &lixels),
              2)
        << run.output;
    EXPECT_GT(lixels, 10000);
    // Multiplying avoids a rounded division: of 10001 lixels, 500 saturated pass (10000 < 10001)
    // and 501 fail (10020).
    EXPECT_LT(saturated * 20, lixels) << run.output; // under 5 %
}

TEST(LixviewCli, TheSameInputGivesTheSameBytesAndTheCameraChoosesTheView)
{
    TempDir dir;
    BakedLevel level;
    ASSERT_NO_FATAL_FAILURE(BakeLevel(dir, "tiny", {}, &level));
    std::filesystem::create_directory(dir.Path("a"));
    std::filesystem::create_directory(dir.Path("b"));
    ASSERT_EQ(RunLixview({level.tn3, dir.Path("a")}).status, 0);
    ASSERT_EQ(RunLixview({level.tn3, dir.Path("b")}).status, 0);
    // Names come from the first directory, and each file is compared byte for byte with its
    // namesake in the second.
    for (const std::string& name : testcommon::ListFiles(dir.Path("a")))
        EXPECT_EQ(testcommon::ReadBytes(dir.Path("a/" + name)),
                  testcommon::ReadBytes(dir.Path("b/" + name)))
            << name;
    // This replaces the view in b, while a still holds the default one. They must differ, which
    // shows that the default view of a .tn3 uses the camera stored in it.
    ASSERT_EQ(RunLixview({"--only", "view", "--auto-view", level.tn3, dir.Path("b")}).status, 0);
    EXPECT_NE(testcommon::ReadBytes(dir.Path("a/tiny-view.png")),
              testcommon::ReadBytes(dir.Path("b/tiny-view.png")));
    // The map keeps no camera: its view is the automatic one.
    ASSERT_EQ(RunLixview({"--only", "view", level.obm, dir.Path("a")}).status, 0);
    // By now a holds the view made from the map and b the automatic one from the .tn3. The
    // comparison above had to come before a was overwritten.
    EXPECT_EQ(testcommon::ReadBytes(dir.Path("a/tiny-view.png")),
              testcommon::ReadBytes(dir.Path("b/tiny-view.png")));
}

TEST(LixviewCli, AMissingThreeCopyStopsThePageWithOneLine)
{
    TempDir dir;
    BakedLevel level;
    ASSERT_NO_FATAL_FAILURE(BakeLevel(dir, "tiny", {}, &level));
    // The directory is never created, so the read of the viewer's script fails. Asking for the
    // page alone keeps other outputs out of the test.
    ToolRun run = RunLixview({"--only", "html", "--three", dir.Path("nothree"), level.tn3});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("lixview: " + dir.Path("nothree") +
                              "/three.core.js: cannot read the viewer's three.js copy"),
              std::string::npos)
        << run.output;
    // The failed run must not leave a page behind that lacks its viewer.
    EXPECT_FALSE(FileExists(dir.Path("tiny.html")));
}
