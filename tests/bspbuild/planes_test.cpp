/*
 * Checks how FindOrAddPlane keeps one record per plane, whichever way the caller's normal faces.
 * It returns the record's index and reports through its last argument whether the given normal
 * agrees with the stored one.
 */
#include "planes.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(Planes, AReversedPlaneSharesTheRecordFacingAgainstIt)
{
    BspLevel level;
    int agree = -1;
    EXPECT_EQ(FindOrAddPlane(level, {0, 0, 1}, 5.0, &agree), 0);
    EXPECT_EQ(agree, 1);
    EXPECT_EQ(FindOrAddPlane(level, {0, 0, -1}, -5.0, &agree), 0);
    EXPECT_EQ(agree, 0);
    EXPECT_EQ(level.planes.size(), 1u);
}

TEST(Planes, StoredNormalHasItsLargestComponentPositive)
{
    BspLevel level;
    int agree = -1;
    // The plane x = -3 is given as (-1, 0, 0) at 3; turning the normal round negates the distance
    // too.
    FindOrAddPlane(level, {-1, 0, 0}, 3.0, &agree);
    EXPECT_EQ(agree, 0);
    EXPECT_EQ(level.planes[0].normal.x, 1.0);
    EXPECT_EQ(level.planes[0].nDotp, -3.0);
    FindOrAddPlane(level, {0.6, -0.8, 0}, 0.0, &agree);
    EXPECT_EQ(agree, 0);
    EXPECT_GT(level.planes[1].normal.y, 0.0);
}

struct ToleranceCase {
    Vec3 normal;
    double dist;
    bool same;
};

TEST(Planes, PlanesWithinTheToleranceAreOne)
{
    double tilt = 0.00005;
    double c = std::sqrt(1 - tilt * tilt);
    // Distances 0.005 apart match and 0.02 apart do not; a sideways tilt of 0.00005 matches and
    // 0.00015 does not.
    const ToleranceCase cases[] = {
        {{0, 0, 1}, 5.005, true},   {{0, 0, 1}, 5.02, false},
        {{0, tilt, c}, 5.0, true},  {{0, 3 * tilt, std::sqrt(1 - 9 * tilt * tilt)}, 5.0, false},
        {{0, 0, -1}, -5.004, true},
    };
    for (const ToleranceCase& t : cases) {
        BspLevel level;
        int agree = 0;
        FindOrAddPlane(level, {0, 0, 1}, 5.0, &agree);
        int index = FindOrAddPlane(level, t.normal, t.dist, &agree);
        EXPECT_EQ(index == 0, t.same) << t.normal.y << " " << t.dist;
    }
}

TEST(Planes, DiagonalNormalsMeetWhicheverComponentIsLarger)
{
    // Nearly equal components: the canonical flip may go either way.
    BspLevel level;
    int agree = -1;
    // The first normal is largest in its positive x, the second in its negative y. Flipping by the
    // largest component alone would store them as opposite records, so the lookup must also meet a
    // record facing the other way.
    double a = 0.70710678, e = 2e-6;
    int first = FindOrAddPlane(level, {a + e, -(a - e), 0}, 10.0, &agree);
    int firstAgree = agree;
    int second = FindOrAddPlane(level, {a - e, -(a + e), 0}, 10.0, &agree);
    EXPECT_EQ(first, second);
    EXPECT_EQ(firstAgree, agree);
}

TEST(Planes, PlaneDistanceIsSigned)
{
    BspPlane plane{{0, 1, 0}, 2.0};
    EXPECT_DOUBLE_EQ(PlaneDistance(plane, {5, 7, 1}), 5.0);
    EXPECT_DOUBLE_EQ(PlaneDistance(plane, {5, -1, 1}), -3.0);
}

} // namespace
