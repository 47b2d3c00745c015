// Cutting a triangle by a splitting plane into pieces on either side. New
// corners are interpolated in position, normal and texture coordinates and
// shared by every triangle that meets the same edge.
#pragma once

#include "bsplevel.h"

#include <vector>

// A corner nearer than this to a plane counts as on it.
constexpr double ON_EPSILON = 0.1;

// -1 behind, 0 on, +1 in front of a plane, for a signed distance.
int SideOfDistance(double dist);

// Cuts tri, whose corners lie at the signed distances dist from plane (some
// in front, some behind), into triangles appended to front and back. Pieces
// below DEGENERATE_AREA are dropped and counted in the level's statistics.
void SplitTriangle(BspLevel& level, const BspTriangle& tri, const BspPlane& plane,
                   const double dist[3], std::vector<BspTriangle>& front,
                   std::vector<BspTriangle>& back);
