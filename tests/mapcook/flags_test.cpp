/*
 * Checks which bits FaceOutputFlags adds to a face's loaded flags: 0x20 when normalAgree is 0, and
 * 0x1 when nz, negated for such a face, exceeds 0.98f.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "mapworld.h"

namespace {

struct FlagCase {
    int normalAgree;
    float nz;
    int loaded;
    int expected;
};

TEST(FaceOutputFlagsTest, FloorAndAgainstPlaneBits)
{
    const float nan = std::nanf("");
    // The limit itself gives no 0x1, a NaN fails the comparison, and -3 counts as agreeing because
    // it is not zero.
    const FlagCase cases[] = {
        {1, 1.0f, 0, 0x1},
        {1, 0.98f, 0, 0},
        {1, 0.9801f, 0, 0x1},
        {1, -1.0f, 0, 0},
        {0, -0.99f, 0, 0x21},
        {0, -0.98f, 0, 0x20},
        {0, 1.0f, 0, 0x20},
        {1, nan, 0, 0},
        {0, nan, 0, 0x20},
        {-3, 0.99f, 0, 0x1},
        {1, 0.99f, 0x80002, 0x80003},
        {0, 0.0f, 0x1000, 0x1020},
    };
    for (const FlagCase& c : cases) {
        MapFace face{};
        face.normalAgree = c.normalAgree;
        face.flags = c.loaded;
        MapPlane plane{0, 0, c.nz, 0};
        EXPECT_EQ(FaceOutputFlags(face, plane), c.expected)
            << "normalAgree " << c.normalAgree << " nz " << c.nz << " loaded " << c.loaded;
    }
}

} // namespace
