// How well the written level holds together: every corner of a triangle
// should lie on the triangle's plane, but corners and planes are stored at
// the table file's six significant digits, so far from the origin they part.
#pragma once

#include "bsplevel.h"
#include "split.h"

// Distance off its own plane beyond which a corner is worth a warning: the
// tree itself would no longer count such a corner as on the plane.
constexpr double kPlaneErrorWarning = ON_EPSILON;

// The corner farthest from its own triangle's plane.
struct PlaneError {
    double distance = 0.0;
    int triangle = -1; // -1 when the level has none
    Vec3 corner;
};

// Measured on the values as the BSP file holds them.
PlaneError LargestPlaneError(const BspLevel& level);
