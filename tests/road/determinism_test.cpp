// The whole road run twice on the tiny level, the second time with the
// lighting on one thread, hands on the same bytes at every stage: with the
// default settings, with faces split for too many samples, and with
// oversampling.
#include "roadrun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace {

// Every file a road run writes, in the order the stages write them.
const char* const STAGE_FILES[] = {RoadFiles::WORLD,     RoadFiles::BSP, RoadFiles::LIT,
                                   RoadFiles::COMPANION, RoadFiles::MAP, RoadFiles::PACK};

// Where two byte strings first differ, or "" when they are the same.
std::string FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; i++)
        if (a[i] != b[i])
            return "first difference at byte " + std::to_string(i);
    if (a.size() != b.size())
        return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size());
    return "";
}

struct LightSettings {
    const char* name;
    std::vector<std::string> options;
    bool splitsFaces;
};

// Faces before and after lixbake's splitting, from its statistics line.
std::pair<int, int> FacesBeforeAndAfterSplitting(const std::string& output)
{
    size_t at = output.find(" faces lit.  Faces after splitting = ");
    size_t line = output.rfind('\n', at);
    int lit = 0, before = -1, after = -1;
    if (at != std::string::npos)
        std::sscanf(output.c_str() + (line == std::string::npos ? 0 : line + 1),
                    "%d/%d faces lit.  Faces after splitting = %d", &lit, &before, &after);
    return {before, after};
}

void PrintTo(const LightSettings& settings, std::ostream* out)
{
    *out << settings.name;
}

class RoadTwice : public ::testing::TestWithParam<LightSettings> {};

TEST_P(RoadTwice, EveryStageWritesTheSameBytes)
{
    SKIP_WITHOUT_ROAD_PROGRAMS();
    TempDir dir;
    const std::string first = dir.Path("first"), second = dir.Path("second");
    std::filesystem::create_directories(first);
    std::filesystem::create_directories(second);
    RoadRun a = RunRoad(first, GetParam().options);
    ASSERT_TRUE(a.Ok()) << a.Report();
    std::vector<std::string> oneThread = GetParam().options;
    oneThread.push_back("-j1");
    RoadRun b = RunRoad(second, oneThread);
    ASSERT_TRUE(b.Ok()) << b.Report();
    EXPECT_NE(b.Output("lixbake").find("Using 1 threads."), std::string::npos)
        << b.Output("lixbake");
    auto [before, after] = FacesBeforeAndAfterSplitting(a.Output("lixbake"));
    ASSERT_GT(before, 0) << a.Output("lixbake");
    if (GetParam().splitsFaces)
        EXPECT_GT(after, before);
    else
        EXPECT_EQ(after, before);
    for (const char* file : STAGE_FILES) {
        std::vector<uint8_t> bytesA = ReadBytes(first + "/" + file),
                             bytesB = ReadBytes(second + "/" + file);
        EXPECT_FALSE(bytesA.empty()) << file;
        EXPECT_EQ(FirstDifference(bytesA, bytesB), "") << file;
    }
}

const LightSettings SETTINGS[] = {
    {"Defaults", {}, false},
    {"SplitFaces", {"-l100"}, true},
    {"Oversampled", {"-o2"}, false},
};

INSTANTIATE_TEST_SUITE_P(LightSettings, RoadTwice, ::testing::ValuesIn(SETTINGS),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
