// Levels for the lixview tests, made by the built programs of the road
// (levelgen -> bspbuild -> lixbake -> mapcook) in a scratch directory, and
// the outside programs the tests drive (node, chromium).
#pragma once

#include <string>
#include <vector>

#include "image.h"
#include "testcommon.h"

struct BakedLevel {
    std::string tn3; // the lit world (its companion beside it)
    std::string obm; // the map (empty for MEAT mode, which mapcook does not read)
};

// Bakes the levelgen preset in dir with the extra lixbake options (e.g.
// {"-m"} for MEAT mode, {"-f", "4096"}); a failing stage fails the test
// (fatally: check with ASSERT_NO_FATAL_FAILURE).
void BakeLevel(const testcommon::TempDir& dir, const std::string& preset,
               const std::vector<std::string>& lixbakeOptions, BakedLevel* out);

// A PNG file read back (r g b); fails the test when it cannot be read.
Image ReadPng(const std::string& path);

// Runs lixview with the arguments, standard error merged.
testcommon::ToolRun RunLixview(const std::vector<std::string>& args);

// Where an outside program is on PATH; "" when it is not there.
std::string FindOnPath(const std::string& program);

// The validator's report on a .glb: "errors=N warnings=N" then one line per
// message, run through node and lixview's gltf-validator package.
testcommon::ToolRun ValidateGlb(const std::string& glb);

// A headless Chromium screenshot of the page (with the URL fragment given)
// at width x height into png, taken once the page says it has drawn the
// level (support/screenshot.js drives Chromium through node); exit status
// 0 only then.
// Each of the steps then runs a script in the page and saves the picture
// after it.
struct PageStep {
    std::string script;
    std::string png;
};
testcommon::ToolRun ScreenshotPage(const std::string& html, const std::string& fragment, int width,
                                   int height, const std::string& png,
                                   const std::string& profileDir,
                                   const std::vector<PageStep>& steps = {});
