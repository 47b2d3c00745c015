// Sums of light colours that come out the same in any order, and the
// squared-distance limit that stands for a distance test.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "geomhelp.h"

// Adding floats in double rounds nothing while every partial sum is exact:
// when every value is a multiple of 2^grain and the magnitudes add up to
// less than 2^(52 + grain) (a factor of two spare for the rounding of that
// bound itself), every partial sum in any order is a multiple of 2^grain
// below 2^53 times it, so the sums come out the same in any order. Light
// colours are coarse enough for that almost always.
constexpr int kNoGrain = 1 << 20; // the grain of nothing but zeros
constexpr int kExactSumBits = 52;

// The exponent of the lowest set bit of v; kNoGrain for 0, and for a value
// that is not finite (no sum with it is exact).
inline int GrainOf(float v)
{
    if (v == 0)
        return kNoGrain;
    if (!std::isfinite(v))
        return -kNoGrain;
    uint32_t bits = FloatBits(v);
    int exponent = int(bits >> 23 & 0xff);
    uint32_t mantissa = bits & 0x7fffff;
    if (exponent > 0)
        mantissa |= 0x800000;
    return std::max(exponent, 1) - 150 + std::countr_zero(mantissa);
}

// What decides whether sums of some colours are exact: per component the
// least grain and the sum of magnitudes.
struct SumBound {
    int grain[3] = {kNoGrain, kNoGrain, kNoGrain};
    double magnitude[3] = {0, 0, 0};

    void Add(const Vec3& color)
    {
        for (int c = 0; c < 3; c++) {
            grain[c] = std::min(grain[c], GrainOf(color[c]));
            magnitude[c] += std::fabs(double(color[c]));
        }
    }
    void Add(const SumBound& other)
    {
        for (int c = 0; c < 3; c++) {
            grain[c] = std::min(grain[c], other.grain[c]);
            magnitude[c] += other.magnitude[c];
        }
    }
    bool Exact() const
    {
        for (int c = 0; c < 3; c++)
            if (grain[c] != kNoGrain &&
                !(grain[c] > -kNoGrain && magnitude[c] < std::ldexp(1.0, kExactSumBits + grain[c])))
                return false;
        return true;
    }
};

// The least s with std::sqrt(s) >= radius: for every s, std::sqrt(s) <
// radius exactly when s < SquaredLimit(radius), the root being correctly
// rounded. Lets the colour step compare squared distances.
double SquaredLimit(double radius);
