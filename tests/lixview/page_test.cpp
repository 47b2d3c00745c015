// The viewer page in a real browser: headless Chromium opens it, draws the
// level, and switching the dimmers changes the picture where their (blue)
// light falls.
#include <algorithm>
#include <filesystem>
#include <iterator>

#include <gtest/gtest.h>

#include "lixviewfixture.h"

using testcommon::ReadFile;
using testcommon::TempDir;
using testcommon::ToolRun;

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 400;

// Share of pixels that differ from the page's background colour.
double DrawnShare(const Image& image)
{
    long drawn = 0;
    for (size_t i = 0; i < image.rgb.size(); i += 3) {
        int dr = image.rgb[i] - 0x12, dg = image.rgb[i + 1] - 0x14, db = image.rgb[i + 2] - 0x1c;
        drawn += dr * dr + dg * dg + db * db > 100;
    }
    return double(drawn) / (image.rgb.size() / 3);
}

// Share of pixels of a and b (the same size) that agree within a few steps
// in every channel.
double AgreeingShare(const Image& a, const Image& b)
{
    long agree = 0;
    for (size_t i = 0; i < a.rgb.size() && i < b.rgb.size(); i += 3) {
        bool same = true;
        for (int c = 0; c < 3; c++)
            same = same && std::abs(a.rgb[i + c] - b.rgb[i + c]) <= 6;
        agree += same;
    }
    return double(agree) / (a.rgb.size() / 3);
}

// Pixels (as indices) where a and b differ by more than a few steps.
std::vector<size_t> Changed(const Image& a, const Image& b)
{
    std::vector<size_t> changed;
    for (size_t i = 0; i < a.rgb.size() && i < b.rgb.size(); i += 3) {
        int diff = 0;
        for (int c = 0; c < 3; c++)
            diff += std::abs(a.rgb[i + c] - b.rgb[i + c]);
        if (diff >= 12)
            changed.push_back(i / 3);
    }
    return changed;
}

} // namespace

TEST(LixviewPage, ChromiumDrawsTheLevelAndTheDimmersSwitch)
{
    TempDir dir;
    BakedLevel level;
    ASSERT_NO_FATAL_FAILURE(BakeLevel(dir, "sample", {}, &level));
    ToolRun run = RunLixview({"--only", "html", "--auto-view", level.tn3});
    ASSERT_EQ(run.status, 0) << run.output;
    std::string page = dir.Path("sample.html");
    std::string html = ReadFile(page);
    // Self-contained: no script or stylesheet comes from elsewhere.
    EXPECT_EQ(html.find(" src="), std::string::npos);
    EXPECT_EQ(html.find("<link"), std::string::npos);

    ToolRun on = ScreenshotPage(
        page, "#panel=off", kWidth, kHeight, dir.Path("on.png"), dir.Path("profile-on"));
    ASSERT_EQ(on.status, 0) << on.output;
    ToolRun off = ScreenshotPage(page, "#panel=off&dimmers=none", kWidth, kHeight,
                                 dir.Path("off.png"), dir.Path("profile-off"));
    ASSERT_EQ(off.status, 0) << off.output;
    Image lit = ReadPng(dir.Path("on.png"));
    Image dark = ReadPng(dir.Path("off.png"));
    ASSERT_EQ(lit.width, kWidth);
    ASSERT_EQ(dark.width, kWidth);
    // The level fills a good part of the view (an error page or a blank
    // canvas would not).
    EXPECT_GT(DrawnShare(lit), 0.3);
    EXPECT_GT(DrawnShare(dark), 0.3);
    // Where the pictures differ, the lit one is bluer: the dimmer lights
    // are blue, and nothing but their light changed.
    long changed = 0, bluer = 0;
    for (size_t i = 0; i < lit.rgb.size(); i += 3) {
        int diff = 0;
        for (int c = 0; c < 3; c++)
            diff += std::abs(lit.rgb[i + c] - dark.rgb[i + c]);
        if (diff < 12)
            continue;
        changed++;
        int blueGain = lit.rgb[i + 2] - dark.rgb[i + 2];
        int redGain = lit.rgb[i] - dark.rgb[i];
        bluer += blueGain > 0 && blueGain >= redGain;
    }
    EXPECT_GT(changed, kWidth * kHeight / 100) << "switching the dimmers changed too little";
    EXPECT_GT(bluer, changed * 9 / 10) << changed;

    // The browser draws what lixview's own renderer draws from the same
    // viewpoint: the same light, bilinear between the same lixel centres
    // (edges differ where the browser smooths them).
    std::filesystem::create_directory(dir.Path("own"));
    for (const char* dimmers : {"all", "none"}) {
        ToolRun own = RunLixview({"--only", "view", "--auto-view", "--size", "640x400", "--dimmers",
                                  dimmers, level.tn3, dir.Path("own")});
        ASSERT_EQ(own.status, 0) << own.output;
        Image rendered = ReadPng(dir.Path("own/sample-view.png"));
        EXPECT_GT(AgreeingShare(rendered, std::string(dimmers) == "all" ? lit : dark), 0.95)
            << dimmers;
    }
}

TEST(LixviewPage, ClickingADimmersSwitchChangesThePictureOnlyWhereItsLightFalls)
{
    TempDir dir;
    BakedLevel level;
    ASSERT_NO_FATAL_FAILURE(BakeLevel(dir, "sample", {}, &level));
    ASSERT_EQ(RunLixview({"--only", "html", "--auto-view", level.tn3}).status, 0);
    const char* clickFirst = "document.querySelectorAll('#dimmers input')[0].click()";
    const char* clickSecond = "document.querySelectorAll('#dimmers input')[1].click()";
    ToolRun run = ScreenshotPage(
        dir.Path("sample.html"), "#panel=off", kWidth, kHeight, dir.Path("both.png"),
        dir.Path("profile"),
        {{clickFirst, dir.Path("second.png")}, {clickSecond, dir.Path("neither.png")}});
    ASSERT_EQ(run.status, 0) << run.output;
    Image both = ReadPng(dir.Path("both.png"));
    Image second = ReadPng(dir.Path("second.png"));
    Image neither = ReadPng(dir.Path("neither.png"));
    // The sample's two dimmers light different rows of rooms: each switch
    // changes its own part of the picture, and the two parts do not meet.
    std::vector<size_t> first = Changed(both, second);
    std::vector<size_t> other = Changed(second, neither);
    EXPECT_GT(first.size(), size_t(kWidth * kHeight / 200));
    EXPECT_GT(other.size(), size_t(kWidth * kHeight / 200));
    std::vector<size_t> common;
    std::set_intersection(
        first.begin(), first.end(), other.begin(), other.end(), std::back_inserter(common));
    EXPECT_LT(common.size(), first.size() / 10) << first.size() << " " << other.size();
    // Both switched off by clicking is the page opened with both off.
    ToolRun off = ScreenshotPage(dir.Path("sample.html"), "#panel=off&dimmers=none", kWidth,
                                 kHeight, dir.Path("off.png"), dir.Path("profile-off"));
    ASSERT_EQ(off.status, 0) << off.output;
    EXPECT_GT(AgreeingShare(neither, ReadPng(dir.Path("off.png"))), 0.99);
}
