#include "exactsum.h"

#include <bit>
#include <cmath>
#include <cstdint>

double SquaredLimit(double radius)
{
    if (std::isnan(radius))
        return radius; // nothing is nearer than NaN
    if (!(radius > 0))
        return 0.0;
    if (std::isinf(radius))
        return INFINITY;
    // Positive doubles step to their neighbours as integers.
    auto step = [](double v, int64_t by) {
        return std::bit_cast<double>(std::bit_cast<int64_t>(v) + by);
    };
    double s = radius * radius;
    while (s > 0 && std::sqrt(step(s, -1)) >= radius)
        s = step(s, -1);
    while (std::sqrt(s) < radius)
        s = step(s, 1);
    return s;
}
