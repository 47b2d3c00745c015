// The two readers on levels the road bakes: they agree with each other,
// read the MEAT form, and refuse bad or truncated input with one line.
#include <cmath>
#include <filesystem>

#include <gtest/gtest.h>

#include "lixviewfixture.h"
#include "readers.h"
#include "shade.h"

using testcommon::ReadBytes;
using testcommon::ReadFile;
using testcommon::TempDir;
using testcommon::ToolRun;
using testcommon::WriteFile;

namespace {

class BakedSample : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(BakeLevel(dir, "sample", {}, &level)); }
    TempDir dir;
    BakedLevel level;
};

// Corners come as a plain list, three to a triangle with nothing shared, so a square face of six
// corners counts as two.
size_t Triangles(const LitLevel& level)
{
    size_t count = 0;
    for (const ViewFace& f : level.faces)
        count += f.corners.size() / 3;
    return count;
}

} // namespace

// Faces, dimmers and dimmer maps are paired by index, so both readers must also deliver them in
// the same order. Sizes are asserted before the loops that index the second level by the first
// one's count; an EXPECT there would let a loop run past the end of the shorter list.
TEST_F(BakedSample, ObmAndTn3GiveTheSameLevel)
{
    LitLevel obm = ReadObmLevel(level.obm);
    LitLevel tn3 = ReadTn3Level(level.tn3, 512);
    EXPECT_EQ(obm.form, "OBM");
    EXPECT_EQ(tn3.form, "TN3");
    ASSERT_EQ(obm.faces.size(), tn3.faces.size());
    ASSERT_EQ(obm.dimmers.size(), 2u);
    ASSERT_EQ(tn3.dimmers.size(), 2u);
    EXPECT_EQ(obm.dimmers[0].name, tn3.dimmers[0].name);
    size_t dimmerMaps = 0;
    for (size_t i = 0; i < obm.faces.size(); i++) {
        const ViewFace& a = obm.faces[i];
        const ViewFace& b = tn3.faces[i];
        ASSERT_EQ(a.corners.size(), b.corners.size()) << i;
        ASSERT_EQ(a.map.width, b.map.width) << i;
        ASSERT_EQ(a.map.height, b.map.height) << i;
        for (size_t k = 0; k < a.map.lixels.size(); k++)
            ASSERT_EQ(a.map.lixels[k].r, b.map.lixels[k].r) << i;
        for (size_t k = 0; k < a.corners.size(); k++) {
            EXPECT_NEAR(a.corners[k].lu, b.corners[k].lu, 1e-3) << i;
            EXPECT_NEAR(a.corners[k].lv, b.corners[k].lv, 1e-3) << i;
            EXPECT_EQ(a.corners[k].color.g, b.corners[k].color.g) << i;
        }
        ASSERT_EQ(a.dimmerMaps.size(), b.dimmerMaps.size()) << i;
        for (size_t d = 0; d < a.dimmerMaps.size(); d++) {
            EXPECT_EQ(a.dimmerMaps[d].dimmer, b.dimmerMaps[d].dimmer);
            EXPECT_EQ(a.dimmerMaps[d].bytes, b.dimmerMaps[d].bytes);
        }
        dimmerMaps += a.dimmerMaps.size();
    }
    // Two levels that both read no dimmer maps would pass the loop above, so this demands that
    // some were really compared.
    EXPECT_GT(dimmerMaps, 10u);
    // The dimmer lights are blue, and their maps' vertex colours say so.
    for (const ViewDimmer& d : tn3.dimmers) {
        EXPECT_EQ(d.tint.b, 1.0f) << d.name;
        EXPECT_LT(d.tint.r, 0.8f) << d.name;
        // The distance from the first element gives the index of d, which works because the loop
        // variable is a reference into the vector; it picks the OBM dimmer at the same place.
        EXPECT_NEAR(d.tint.r, obm.dimmers[&d - &tn3.dimmers[0]].tint.r, 1e-6);
    }
    // The level's camera comes from its TN3 entity (the OBM keeps no
    // entity without a class): it looks east, along up x its +x axis.
    ASSERT_TRUE(tn3.camera.present);
    EXPECT_FALSE(obm.camera.present);
    EXPECT_NEAR(tn3.camera.direction.x, 1.0, 1e-9);
    EXPECT_NEAR(tn3.camera.origin.z, 160.0, 1e-9);
}

TEST_F(BakedSample, EveryCornerLiesOnItsFacesLightMap)
{
    // The light-map layout starts a lixel before a face's texture minimum
    // and ends at or after its maximum: every corner falls between the
    // map's outer lixel centres, where bilinear sampling needs no clamp.
    LitLevel tn3 = ReadTn3Level(level.tn3, 512);
    int mapped = 0;
    for (const ViewFace& f : tn3.faces) {
        if (f.map.width == 0)
            continue;
        mapped++;
        for (const ViewCorner& c : f.corners) {
            // For a map 10 lixels wide the accepted lu runs from 0.99 to 9.01.
            EXPECT_GE(c.lu, 1 - 1e-2); // positions are kept to six digits
            EXPECT_GE(c.lv, 1 - 1e-2);
            EXPECT_LE(c.lu, f.map.width - 1 + 1e-2);
            EXPECT_LE(c.lv, f.map.height - 1 + 1e-2);
        }
    }
    // Faces without a map are skipped above, so a reader that gave no maps at all would otherwise
    // pass.
    EXPECT_GT(mapped, 300);
}

TEST(LixviewReaders, TheMeatFormReadsItsTrianglesAndColourMaps)
{
    TempDir dir;
    BakedLevel meat;
    // With -m the fixture runs no mapcook and leaves the .obm path empty, so this level is read in
    // its TN3 form only.
    ASSERT_NO_FATAL_FAILURE(BakeLevel(dir, "sample", {"-m"}, &meat));
    LitLevel level = ReadTn3Level(meat.tn3, 512);
    EXPECT_EQ(level.form, "TN3 (MEAT)");
    EXPECT_TRUE(level.dimmers.empty());
    // Every triangle of the lit world finds its face.
    std::string text = ReadFile(meat.tn3);
    // The pattern is 16 characters long, up to and including the opening quote of the value, so at
    // + 16 is the first digit; stoul stops at the closing quote.
    size_t at = text.find("\"NumTriangles\" \"");
    ASSERT_NE(at, std::string::npos);
    size_t triangles = std::stoul(text.substr(at + 16));
    EXPECT_EQ(Triangles(level), triangles);
    int colourMaps = 0;
    for (const ViewFace& f : level.faces) {
        if (f.map.width == 0)
            continue;
        colourMaps++;
        for (const ViewCorner& c : f.corners) {
            // The bounds are a lixel wider on each side than for byte maps: a corner may lie
            // anywhere from 0 to the full width.
            EXPECT_GE(c.lu, -1e-3);
            EXPECT_LE(c.lu, f.map.width + 1e-3);
        }
    }
    EXPECT_GT(colourMaps, 300);
    // Colour maps carry hue: the lamps are warm, so lit lixels are redder
    // than they are blue (byte maps keep only the length of the colour).
    long warm = 0, lit = 0;
    for (const ViewFace& f : level.faces)
        for (const ViewLight& l : f.map.lixels) {
            // A lixel of red 80 counts as lit, and as warm too when its blue is below 75.
            lit += l.r > 60;
            warm += l.r > 60 && l.r > l.b + 5;
        }
    EXPECT_GT(lit, 1000);
    EXPECT_GT(warm, lit / 2);
}

TEST_F(BakedSample, ATruncatedObmGivesOneLineAndExitOne)
{
    // Each length must lie within the file, since begin() + keep is not checked; the last one
    // drops a single byte, which has to be noticed as well.
    std::vector<uint8_t> bytes = ReadBytes(level.obm);
    // Cuts through the header, the sections and the light data.
    for (size_t keep : {size_t(0), size_t(3), size_t(50), size_t(107), size_t(108), size_t(2000),
                        bytes.size() / 2, bytes.size() - 1}) {
        std::string path = dir.Path("cut.obm");
        WriteFile(path, std::vector<uint8_t>(bytes.begin(), bytes.begin() + keep));
        ToolRun run = RunLixview({"--only", "atlas", path});
        EXPECT_EQ(run.status, 1) << keep << ": " << run.output;
        // rfind with start 0 can match only at the very beginning, so this is a starts-with test;
        // the newline count then holds the report to one line.
        EXPECT_EQ(run.output.rfind("lixview: " + path + ": ", 0), 0u) << keep << ": " << run.output;
        EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output;
        EXPECT_FALSE(testcommon::FileExists(dir.Path("cut-atlas.png")));
    }
}

// Each case overwrites one 32-bit field in a fresh copy of a good file, so the message can be put
// down to that field alone.
TEST_F(BakedSample, ACorruptObmIsRefusedNotRead)
{
    std::vector<uint8_t> good = ReadBytes(level.obm);
    // Stores v with the low byte first, so 0x204D424E becomes 4E 42 4D 20. The offset is not
    // checked: the file must reach at least 100 bytes for the field at 96.
    auto put32 = [](std::vector<uint8_t>& b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; i++)
            b[at + i] = uint8_t(v >> (8 * i));
    };
    const struct {
        const char* what;
        size_t at;
        uint32_t value;
        const char* message;
    } cases[] = {
        {"magic", 0, 0x204D424E, "not an OBM file"},
        {"face offset", 52, 0x7FFFFF00, "truncated OBM file (face section"},
        {"vertex count", 28, 0x10000000, "truncated OBM file (vertex section"},
        {"dimmer map count", 96, 0xFFFFFFFF, "truncated OBM file (dimmer map section"},
        {"file size", 8, 12, "truncated OBM file (header says 12 bytes"},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> bytes = good;
        put32(bytes, c.at, c.value);
        std::string path = dir.Path("bad.obm");
        WriteFile(path, bytes);
        ToolRun run = RunLixview({"--only", "atlas", path});
        EXPECT_EQ(run.status, 1) << c.what;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << c.what << ": " << run.output;
    }
}

TEST_F(BakedSample, ABrokenTn3GivesOneLineAndExitOne)
{
    std::string text = ReadFile(level.tn3);
    // Edits a copy at the first match and leaves text as it was, so the cases do not add up. A
    // pattern that is absent is reported and the text comes back unedited; EXPECT is used because
    // ASSERT cannot return from a lambda that yields a string.
    auto replaced = [&text](const std::string& from, const std::string& to) {
        std::string t = text;
        size_t at = t.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? t : t.replace(at, from.size(), to);
    };
    std::string tb3 = dir.Path("sample.tb3");
    const struct {
        std::string text;
        const char* message;
    } cases[] = {
        {replaced("\"version\" \"3\"", "\"version\" \"2\""), "lit world version 2, only 3 is read"},
        {replaced("bsp-faces-light", "bsp-faces-dark"), "no bsp-faces-light entity"},
        {replaced(" ostr_bin", " other_bin"), "table light_maps has no column ostr_bin"},
        {replaced("table planes", "table plains"), "the lit world has no table planes"},
    };
    for (const auto& c : cases) {
        std::string path = dir.Path("broken.tn3");
        WriteFile(path, c.text);
        // The companion goes under the same stem so that the edit, not a missing .tb3, is what
        // stops the run. The name is reused by each case, and without overwrite_existing the
        // second copy would throw.
        std::filesystem::copy_file(
            tb3, dir.Path("broken.tb3"), std::filesystem::copy_options::overwrite_existing);
        ToolRun run = RunLixview({"--only", "atlas", path});
        EXPECT_EQ(run.status, 1) << c.message;
        EXPECT_EQ(run.output.rfind("lixview: " + path + ": " + c.message, 0), 0u) << run.output;
        EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output;
    }
    // A companion cut short stops in the table library, with its own line.
    std::vector<uint8_t> companion = ReadBytes(tb3);
    WriteFile(dir.Path("short.tn3"), text);
    WriteFile(dir.Path("short.tb3"),
              std::vector<uint8_t>(companion.begin(), companion.begin() + companion.size() / 2));
    ToolRun run = RunLixview({"--only", "atlas", dir.Path("short.tn3")});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output;
    ToolRun missing = RunLixview({"--only", "atlas", dir.Path("nothere.tn3")});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.output.find("not found"), std::string::npos) << missing.output;
}
