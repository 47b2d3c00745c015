// The whole road run twice on the tiny level, the second time with the
// lighting on one thread, hands on the same bytes at every stage.
#include "roadrun.h"

#include <gtest/gtest.h>

#include <algorithm>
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

TEST(RoadTwice, EveryStageWritesTheSameBytes)
{
    std::string missing = MissingRoadPrograms();
    if (!missing.empty())
        GTEST_SKIP() << "not built: " << missing;
    ScratchDir dir;
    const std::string first = dir.Path("first"), second = dir.Path("second");
    std::filesystem::create_directories(first);
    std::filesystem::create_directories(second);
    RoadRun a = RunRoad(first);
    ASSERT_TRUE(a.Ok()) << a.Report();
    RoadRun b = RunRoad(second, {"-j1"});
    ASSERT_TRUE(b.Ok()) << b.Report();
    EXPECT_NE(b.Output("lixbake").find("Using 1 threads."), std::string::npos) << b.Output("lixbake");
    for (const char* file : STAGE_FILES) {
        std::vector<uint8_t> bytesA = FileBytes(first + "/" + file), bytesB = FileBytes(second + "/" + file);
        EXPECT_FALSE(bytesA.empty()) << file;
        EXPECT_EQ(FirstDifference(bytesA, bytesB), "") << file;
    }
}

}  // namespace
