// The warnings on the map format's 16-bit counts, in process.
#include <gtest/gtest.h>

#include <string>

#include "maplimits.h"
#include "world.h"

namespace {

const std::string kTail = ", more than the 32768 that the OBM map format's 16-bit fields can "
                          "number.\n";

TEST(MapLimits, CountsPastTheLimitAreNamed)
{
    const struct {
        int count;
        std::string warning;
    } cases[] = {
        {0, ""},
        {32768, ""},
        {32769, "lixbake: warning: the level has 32769 texture systems" + kTail},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        WarnMapFormatCount("texture systems", c.count);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.warning) << c.count;
    }
}

// A World of `merged` faces after merging, the first of which splitting cut
// into `made` new faces.
World SplitWorld(int merged, int made)
{
    World world;
    world.NumFaces = merged + made;
    world.Faces.resize(world.NumFaces);
    for (int f = merged; f < world.NumFaces; f++)
        ListPush(world.Faces[0].SubFaces, f);
    return world;
}

TEST(MapLimits, FacesWrittenAreWarnedWhenSplittingTookThemPastTheLimit)
{
    const struct {
        int merged, made, written;
        std::string warning;
    } cases[] = {
        // Splitting took the faces past the limit.
        {32768, 2, 32769, "lixbake: warning: the level has 32769 faces" + kTail},
        // Past it already after merging, which was warned on then.
        {32769, 2, 32770, ""},
        // Within it.
        {100, 5, 104, ""},
    };
    for (const auto& c : cases) {
        World world = SplitWorld(c.merged, c.made);
        testing::internal::CaptureStderr();
        WarnSplitFaceCount(world, c.written);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.warning) << c.merged;
    }
}

} // namespace
