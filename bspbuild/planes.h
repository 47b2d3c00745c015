// Sharing of planes: triangles whose planes agree within a small tolerance
// get one plane record, facing along it or against it.
#pragma once

#include "bsplevel.h"

// Largest difference of a normal component for two planes to be one.
constexpr double PLANE_NORMAL_EPSILON = 1e-4;
// Largest difference of the distances for two planes to be one.
constexpr double PLANE_DIST_EPSILON = 0.01;

// Index of the plane through the points p with Dot(normal, p) == dist
// (normal of unit length), adding it when no stored plane is within the
// tolerances. *agree is 1 when normal points the way of the stored normal.
int FindOrAddPlane(BspLevel& level, const Vec3& normal, double dist, int* agree);
// Signed distance of point from plane.
double PlaneDistance(const BspPlane& plane, const Vec3& point);
