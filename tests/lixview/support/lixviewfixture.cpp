/*
 * Bakes a level by running the built tools one after another in a scratch directory, and runs the
 * outside programs the tests check files with. Each tool reads the file the one before it wrote,
 * so the first failing stage ends the bake as a fatal test failure. Functions that return a value
 * cannot use fatal assertions, so they record a failure and give back an empty result, which the
 * caller has to notice. The PNG decoder is compiled into this source as static code, with its
 * warnings silenced just around the include.
 */
#include "lixviewfixture.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include <gtest/gtest.h>

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

using testcommon::RunProgram;
using testcommon::RunSetup;
using testcommon::RunTool;
using testcommon::TempDir;
using testcommon::ToolRun;

namespace {

// The result is void because ASSERT_EQ returns from the function on failure; callers wrap it in
// ASSERT_NO_FATAL_FAILURE to stop as well. Standard error is merged so that the tool's own message
// appears in the test report.
void RunStage(const std::string& tool, const std::vector<std::string>& args, const std::string& cwd)
{
    RunSetup setup;
    setup.cwd = cwd;
    setup.mergeStderr = true;
    ToolRun run = RunTool(tool, args, setup);
    ASSERT_EQ(run.status, 0) << tool << " failed:\n" << run.output;
}

} // namespace

// File names are passed relative to dir, where each stage runs, while out gets paths under dir. It
// is first written after lixbake has succeeded, so an earlier failure leaves it as it was.
void BakeLevel(const TempDir& dir, const std::string& preset,
               const std::vector<std::string>& lixbakeOptions, BakedLevel* out)
{
    const std::string& cwd = dir.Root();
    ASSERT_NO_FATAL_FAILURE(RunStage("levelgen", {"-p", preset, preset + ".tn1"}, cwd));
    ASSERT_NO_FATAL_FAILURE(RunStage("bspbuild", {preset + ".tn1", preset + ".tn2"}, cwd));
    std::vector<std::string> args = lixbakeOptions;
    args.insert(args.end(), {preset + ".tn2", preset + ".tn3"});
    ASSERT_NO_FATAL_FAILURE(RunStage("lixbake", args, cwd));
    out->tn3 = dir.Path(preset + ".tn3");
    out->obm.clear();
    bool meat = false;
    for (const std::string& o : lixbakeOptions)
        meat = meat || o == "-m";
    if (!meat) {
        ASSERT_NO_FATAL_FAILURE(RunStage("mapcook", {preset + ".tn3", preset + ".obm"}, cwd));
        out->obm = dir.Path(preset + ".obm");
    }
}

Image ReadPng(const std::string& path)
{
    Image image;
    int w = 0, h = 0, channels = 0;
    unsigned char* data = stbi_load(path.c_str(), &w, &h, &channels, 3);
    EXPECT_NE(data, nullptr) << "cannot read " << path;
    if (!data)
        return image;
    image.width = w;
    image.height = h;
    // Widening w first makes the whole product size_t, so a large picture does not overflow int.
    // Three channels were asked for, hence the factor 3 whatever the file holds.
    image.rgb.assign(data, data + size_t(w) * h * 3);
    stbi_image_free(data);
    return image;
}

ToolRun RunLixview(const std::vector<std::string>& args)
{
    RunSetup setup;
    setup.mergeStderr = true;
    return RunTool("lixview", args, setup);
}

// The first match wins. Empty entries are skipped, and an unset PATH is treated as an empty one,
// because a stringstream cannot be built from a null pointer.
std::string FindOnPath(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        std::string candidate = dir + "/" + program;
        if (!dir.empty() && access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return "";
}

ToolRun ValidateGlb(const std::string& glb)
{
    std::string node = FindOnPath("node");
    EXPECT_FALSE(node.empty()) << "node is not installed (scripts/deps.sh installs nodejs)";
    if (node.empty())
        return {};
    std::string validator = std::string(PROJECT_ROOT_DIR) + "/lixview/node_modules/gltf-validator";
    EXPECT_TRUE(std::filesystem::exists(validator))
        << validator << " is missing: the build runs npm ci in lixview/";
    std::string script = std::string(TEST_SOURCE_DIR) + "/support/validate.js";
    RunSetup setup;
    setup.mergeStderr = true;
    return RunProgram(node, {script, validator, glb}, setup);
}

ToolRun ScreenshotPage(const std::string& html, const std::string& fragment, int width, int height,
                       const std::string& png, const std::string& profileDir,
                       const std::vector<PageStep>& steps)
{
    std::string chromium = FindOnPath("chromium");
    EXPECT_FALSE(chromium.empty()) << "chromium is not installed (scripts/deps.sh installs it)";
    std::string node = FindOnPath("node");
    EXPECT_FALSE(node.empty()) << "node is not installed (scripts/deps.sh installs nodejs)";
    if (chromium.empty() || node.empty())
        return {};
    std::string script = std::string(TEST_SOURCE_DIR) + "/support/screenshot.js";
    // A file URL needs an absolute path. The fragment is appended as it stands, so the caller
    // includes its '#'.
    std::string url = "file://" + std::filesystem::absolute(html).string() + fragment;
    RunSetup setup;
    setup.mergeStderr = true;
    // As root Chromium's sandbox cannot start; any other user keeps it.
    std::vector<std::string> args = {script,
                                     chromium,
                                     url,
                                     png,
                                     std::to_string(width),
                                     std::to_string(height),
                                     profileDir,
                                     geteuid() == 0 ? "1" : "0"};
    // Steps follow the eight fixed arguments in pairs, script then picture; two steps make twelve
    // arguments.
    for (const PageStep& step : steps)
        args.insert(args.end(), {step.script, step.png});
    return RunProgram(node, args, setup);
}
