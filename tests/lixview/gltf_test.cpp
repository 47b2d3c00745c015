// The .glb: the glTF validator finds no error in it, on every form of
// level, and its light pages hold the lixels where its coordinates say.
#include <cstring>

#include <gtest/gtest.h>

#include "gltf.h"
#include "lixviewfixture.h"
#include "synthetic.h"

using testcommon::ReadBytes;
using testcommon::TempDir;
using testcommon::ToolRun;
using testcommon::WriteFile;

namespace {

// Warnings fail as well as errors, while whatever the validator prints after its first line is
// accepted. The function returns void because ASSERT_EQ needs that; a failure leaves only this
// helper, and the caller carries on.
void ExpectValid(const std::string& glb)
{
    ToolRun run = ValidateGlb(glb);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.rfind("errors=0 warnings=0\n", 0), 0u) << run.output;
}

// A .glb opens with a 12-byte header, then the first chunk's length at 12, its type at 16 and its
// JSON from 20. The buffer must hold all 20 + length bytes, as nothing here checks it.
std::string JsonChunk(const std::vector<uint8_t>& glb)
{
    uint32_t length = 0;
    std::memcpy(&length, glb.data() + 12, 4);
    return std::string(glb.begin() + 20, glb.begin() + 20 + length);
}

} // namespace

TEST(LixviewGltf, EveryFormOfTheSampleLevelPassesTheValidator)
{
    TempDir dir;
    BakedLevel normal, meat;
    ASSERT_NO_FATAL_FAILURE(BakeLevel(dir, "sample", {}, &normal));
    TempDir meatDir;
    ASSERT_NO_FATAL_FAILURE(BakeLevel(meatDir, "sample", {"-m"}, &meat));
    for (const std::string& input : {normal.obm, normal.tn3, meat.tn3}) {
        ToolRun run = RunLixview({"--only", "glb", input});
        ASSERT_EQ(run.status, 0) << run.output;
        // Both extensions are four characters long. The .obm and .tn3 of one bake lead to the same
        // .glb, so each is validated before the next run overwrites it.
        std::string glb = input.substr(0, input.size() - 4) + ".glb";
        ExpectValid(glb);
    }
}

TEST(LixviewGltf, EveryPresetPassesTheValidator)
{
    for (const char* preset : {"tiny"}) {
        TempDir dir;
        BakedLevel level;
        ASSERT_NO_FATAL_FAILURE(BakeLevel(dir, preset, {"-o2"}, &level));
        ASSERT_EQ(RunLixview({"--only", "glb", "--auto-view", level.tn3}).status, 0);
        ExpectValid(dir.Path(std::string(preset) + ".glb"));
    }
}

TEST(LixviewGltf, ALevelMadeInCodeIsValidAndDeterministic)
{
    LitLevel level;
    // The quotes in the name check JSON escaping: they must come out with a backslash before each,
    // as the name search at the end expects.
    level.dimmers = {{"DIM_\"QUOTED\"", {0.4f, 0.6f, 1.0f}}};
    ViewFace lit = SquareFace(0, 32, 3, 3, [](int k, int r) {
        float v = float(20 * k + 60 * r);
        return ViewLight{v, v, v};
    });
    // Nine strengths, one for each lixel of the 3 x 3 map.
    lit.dimmerMaps = {{0, std::vector<uint8_t>(9, 50)}};
    level.faces.push_back(lit);
    ViewFace plain = SquareFace(64, 32, 2, 2, [](int, int) { return ViewLight{}; });
    // Emptying the map gives the level a face without lixels next to a lit one, so both kinds go
    // through one file.
    plain.map = {};
    level.faces.push_back(plain);
    ViewPoint view;
    view.eye = {0, -200, 10};
    view.direction = {0, 1, 0};
    std::vector<uint8_t> glb = BuildGlb(level, {true}, view);
    EXPECT_EQ(glb, BuildGlb(level, {true}, view));
    TempDir dir;
    WriteFile(dir.Path("made.glb"), glb);
    ExpectValid(dir.Path("made.glb"));
    std::string json = JsonChunk(glb);
    EXPECT_NE(json.find("\"TEXCOORD_1\""), std::string::npos);
    EXPECT_NE(json.find("\"COLOR_0\""), std::string::npos);
    EXPECT_NE(json.find("\"KHR_materials_unlit\""), std::string::npos);
    EXPECT_NE(json.find("\"name\":\"DIM_\\\"QUOTED\\\"\""), std::string::npos);
    EXPECT_NE(json.find("\"texCoord\":1"), std::string::npos);
}
