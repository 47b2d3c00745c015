// The road from a scene file: levelgen writes its level as glTF 2.0,
// meshout exports it, and the TN1 world is the same level as the one
// levelgen writes itself (same triangles within the writer's rounding,
// same lights and entities), which bspbuild, lixbake and mapcook take on.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "scenefiles.h"

namespace {

// The strtod call leaves end at the first character it could not take, so "1.5" passes and "1.5x"
// does not. The value is written either way, 0 when nothing could be read, so it counts only when
// the result is true.
bool IsNumber(const std::string& text, double* value)
{
    char* end = nullptr;
    *value = strtod(text.c_str(), &end);
    // For empty text end already stands on the terminator, which alone would look like a full
    // parse.
    return !text.empty() && *end == '\0';
}

// Whether two values agree within the writer's six significant digits.
bool SameValue(const std::string& a, const std::string& b)
{
    std::vector<std::string> ta = testcommon::Words(a), tb = testcommon::Words(b);
    if (ta.size() != tb.size())
        return false;
    for (size_t i = 0; i < ta.size(); ++i) {
        double x = 0, y = 0;
        // Two words that both read as numbers are compared by value, so "1" matches "1.0". Any
        // other pair, a number against a name included, must match letter for letter.
        if (IsNumber(ta[i], &x) && IsNumber(tb[i], &y)) {
            // The bound is relative above 1 and absolute below it: 2000 may be off by 0.2, 0.5 by
            // 0.0001.
            if (std::fabs(x - y) > 1e-4 * std::fmax(1.0, std::fabs(x)))
                return false;
        } else if (ta[i] != tb[i]) {
            return false;
        }
    }
    return true;
}

// A light's colour times its intensity: the scene file keeps the product.
std::vector<double> LightPower(const Tn1Entity& e)
{
    // Color "1 0.5 0" with intensity 200 gives 200, 100, 0. An entity without an intensity counts
    // as 0, since Value returns "" and atof reads that as 0.
    std::vector<double> power;
    double intensity = std::atof(e.Value("intensity").c_str());
    for (const std::string& c : testcommon::Words(e.Value("color")))
        power.push_back(std::atof(c.c_str()) * intensity);
    return power;
}

// The size checks are fatal because the loops index b by a's sizes. A fatal failure leaves only
// this function, so the caller still goes on to its next table.
void ExpectSameRows(const std::vector<std::vector<std::string>>& a,
                    const std::vector<std::vector<std::string>>& b, const std::string& where)
{
    ASSERT_EQ(a.size(), b.size()) << where;
    for (size_t r = 0; r < a.size(); ++r) {
        ASSERT_EQ(a[r].size(), b[r].size()) << where << " row " << r;
        for (size_t c = 0; c < a[r].size(); ++c)
            EXPECT_TRUE(SameValue(a[r][c], b[r][c]))
                << where << " row " << r << " column " << c << ": " << a[r][c] << " / " << b[r][c];
    }
}

// Entities and their pairs are matched by position, not by name, so both files must also keep the
// same order.
void ExpectSameWorld(const std::vector<Tn1Entity>& generated,
                     const std::vector<Tn1Entity>& exported)
{
    ASSERT_EQ(generated.size(), exported.size());
    for (size_t e = 0; e < generated.size(); ++e) {
        const Tn1Entity& a = generated[e];
        const Tn1Entity& b = exported[e];
        std::string where = "entity " + std::to_string(e) + " " + a.Value("name");
        ASSERT_EQ(a.pairs.size(), b.pairs.size()) << where;
        for (size_t k = 0; k < a.pairs.size(); ++k) {
            EXPECT_EQ(a.pairs[k].first, b.pairs[k].first) << where;
            const std::string& key = a.pairs[k].first;
            // The split between these two keys may differ: color 0.5 with intensity 200 is the
            // same light as color 1 with intensity 100. Their keys must still stand in the same
            // place, and their product is compared below.
            if (key != "color" && key != "intensity") {
                EXPECT_TRUE(SameValue(a.pairs[k].second, b.pairs[k].second))
                    << where << " " << key << ": " << a.pairs[k].second << " / "
                    << b.pairs[k].second;
            }
        }
        std::vector<double> pa = LightPower(a), pb = LightPower(b);
        ASSERT_EQ(pa.size(), pb.size()) << where;
        // This bound stays absolute however strong the light is, unlike the one in SameValue.
        for (size_t c = 0; c < pa.size(); ++c)
            EXPECT_NEAR(pa[c], pb[c], 1e-4) << where;
        EXPECT_EQ(a.faceColumns, b.faceColumns) << where;
        ExpectSameRows(a.vertices, b.vertices, where + " vertices");
        ExpectSameRows(a.faces, b.faces, where + " faces");
    }
}

struct RoadCase {
    const char* preset;
    const char* scene; // the glTF file's name: text or binary form
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RoadCase. Failures then name the preset and scene instead of dumping the bytes of the struct.
void PrintTo(const RoadCase& c, std::ostream* out)
{
    *out << c.preset << " " << c.scene;
}

class SceneRoad : public ::testing::TestWithParam<RoadCase> {};

TEST_P(SceneRoad, TheExportedWorldIsTheGeneratedLevel)
{
    if (!ToolBuilt("levelgen"))
        GTEST_SKIP() << "levelgen is not built";
    const RoadCase& c = GetParam();
    TempDir dir;
    ASSERT_EQ(RunTool("levelgen", {"-p", c.preset, "level.tn1"}, {.cwd = dir.Root()}).status, 0);
    // Same preset as the run above; only the output name differs, so both files describe one
    // level.
    ToolRun gen = RunTool("levelgen", {"-p", c.preset, c.scene}, {.cwd = dir.Root()});
    ASSERT_EQ(gen.status, 0) << gen.output;
    ToolRun run = RunMeshout({c.scene, "scene.tn1"}, dir.Root());
    ASSERT_EQ(run.status, 0) << run.output;
    // RunMeshout merges standard error into the output, so a warning shows up here even when the
    // exit status is 0.
    EXPECT_EQ(run.output.find("warning"), std::string::npos) << run.output;
    ExpectSameWorld(ReadTn1(dir.Path("level.tn1")), ReadTn1(dir.Path("scene.tn1")));
}

// Each preset runs with one form of the file: tiny as text, sample as binary.
INSTANTIATE_TEST_SUITE_P(Presets, SceneRoad,
                         ::testing::Values(RoadCase{"tiny", "level.gltf"},
                                           RoadCase{"sample", "level.glb"}));

TEST(SceneRoadRun, TheSceneTravelsTheWholeRoad)
{
    for (const char* tool : {"levelgen", "bspbuild", "lixbake", "mapcook"})
        if (!ToolBuilt(tool))
            GTEST_SKIP() << tool << " is not built";
    TempDir dir;
    // Fatal assertions need a function returning void, so the lambda records the failure with the
    // tool's output and returns a bool. The ASSERT_TRUE around each call then stops the test, as
    // the next stage reads the file this one should have written.
    auto stage = [&](const char* tool, const std::vector<std::string>& args) {
        ToolRun run = RunTool(tool, args, {.cwd = dir.Root(), .mergeStderr = true});
        EXPECT_EQ(run.status, 0) << tool << ": " << run.output;
        return run.status == 0;
    };
    ASSERT_TRUE(stage("levelgen", {"-p", "tiny", "tiny.gltf"}));
    ASSERT_TRUE(stage("meshout", {"tiny.gltf", "tiny.tn1"}));
    ASSERT_TRUE(stage("bspbuild", {"tiny.tn1", "tiny.tn2"}));
    ASSERT_TRUE(stage("lixbake", {"tiny.tn2", "tiny.tn3"}));
    ASSERT_TRUE(stage("mapcook", {"tiny.tn3", "tiny.obm"}));
    // The same level straight from levelgen makes the same map.
    ASSERT_TRUE(stage("levelgen", {"-p", "tiny", "direct.tn1"}));
    ASSERT_TRUE(stage("bspbuild", {"direct.tn1", "direct.tn2"}));
    ASSERT_TRUE(stage("lixbake", {"direct.tn2", "direct.tn3"}));
    ASSERT_TRUE(stage("mapcook", {"direct.tn3", "direct.obm"}));
    // Stricter than ExpectSameWorld: the maps must agree byte for byte, so no rounding difference
    // between the two worlds may reach the cooked file.
    EXPECT_EQ(ReadBytes(dir.Path("tiny.obm")), ReadBytes(dir.Path("direct.obm")));
}

} // namespace
