#include "numform.h"

#include <cstdio>
#include <cstdlib>

double SnapToWritten(double value)
{
    // The writer formats the float with "%G"; the reader parses the text in
    // double precision and stores a float.
    char text[32];
    snprintf(text, sizeof text, "%G", static_cast<double>(static_cast<float>(value)));
    // Adding 0 turns a negative zero into zero, so that equal values share
    // one vertex and one text.
    return static_cast<double>(static_cast<float>(strtod(text, nullptr))) + 0.0;
}

Vec3 SnapToWritten(const Vec3& value)
{
    return {SnapToWritten(value.x), SnapToWritten(value.y), SnapToWritten(value.z)};
}

double RoundUpToWritten(double value)
{
    double written = SnapToWritten(value);
    // Six significant digits are at most 1e-5 of the value apart, so one
    // relative step above the value always rounds to a written value above it.
    double step = std::fabs(value) * 1e-5;
    while (written < value) {
        step = step > 0.0 ? step : 1e-30;
        written = SnapToWritten(value + step);
        step *= 2.0;
    }
    return written;
}
