/*
 * Checks the rounding of numbers to the values a table file can hold. SnapToWritten gives the
 * float read back from six significant digits, so 1234567 becomes 1234570, and RoundUpToWritten
 * gives such a value that is not below its input.
 */
#include "numform.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct SnapCase {
    double value;
    double written;
};

TEST(NumForm, SnapKeepsSixSignificantDigits)
{
    const SnapCase cases[] = {
        {1000001.0, 1000000.0}, {1234567.0, 1234570.0}, {123.4567, 123.457f}, {0.5, 0.5},
        {1e-5, 1e-5f},          {10240.34, 10240.3f},   {-2.0000004, -2.0},
    };
    for (const SnapCase& c : cases)
        EXPECT_EQ(SnapToWritten(c.value), static_cast<double>(static_cast<float>(c.written)))
            << c.value;
}

TEST(NumForm, SnapTurnsNegativeZeroIntoZero)
{
    EXPECT_FALSE(std::signbit(SnapToWritten(-0.0)));
    EXPECT_EQ(SnapToWritten(-1e-30), static_cast<double>(-1e-30f));
}

TEST(NumForm, RoundUpGivesTheNextWrittenValueNotBelow)
{
    for (double value : {1.0000001, 123.4561, 999999.5, 0.3333333, 7.0, 1e-7, 54321.01}) {
        double up = RoundUpToWritten(value);
        EXPECT_GE(up, value);
        EXPECT_EQ(SnapToWritten(up), up);
        // One step of the sixth digit is at most 1e-5 of the value; the bound leaves as much again
        // for float rounding.
        EXPECT_LT(up - value, 2e-5 * value) << value;
    }
    EXPECT_EQ(RoundUpToWritten(7.0), 7.0);
}

} // namespace
