// The precision of numbers in a table file. The table writer prints a float
// with six significant digits; values that bspbuild computes (split points,
// normals, planes, bounds) are rounded to that form as soon as they are made,
// so that what the program reasons about is exactly what the reader gets.
#pragma once

#include "vecmath.h"

// value as the writer prints it and the reader reads it back.
double SnapToWritten(double value);
// Each component snapped.
Vec3 SnapToWritten(const Vec3& value);
// The smallest written value that is not below value.
double RoundUpToWritten(double value);
