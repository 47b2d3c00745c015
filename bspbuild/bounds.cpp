/*
 * Computes an enclosing box and sphere for each node that has triangles, from the run of triangles
 * starting at node.start. The box comes first, its midpoint becomes the sphere's center, and the
 * farthest corner from there sets the radius.
 */
#include "bounds.h"

#include "numform.h"

#include <algorithm>
#include <cmath>

namespace {

// count must be at least 1, because the first corner of triangle start seeds both lo and hi before
// the loop.
void BoxOfRange(const BspLevel& level, int start, int count, Vec3& lo, Vec3& hi)
{
    lo = level.verts[level.triangles[start].v[0]].pos;
    hi = lo;
    for (int t = start; t < start + count; t++)
        for (int corner : level.triangles[t].v) {
            const Vec3& p = level.verts[corner].pos;
            lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
            hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
        }
}

double RadiusOfRange(const BspLevel& level, int start, int count, const Vec3& center)
{
    double radius = 0.0;
    for (int t = start; t < start + count; t++)
        for (int corner : level.triangles[t].v)
            radius = std::max(radius, Length(level.verts[corner].pos - center));
    return radius;
}

} // namespace

void ComputeNodeBounds(BspLevel& level)
{
    for (BspNode& node : level.nodes) {
        if (node.num_children == 0)
            continue;
        // Corner positions are already in their written form, so the box
        // holds as read back; the sphere is rounded outwards.
        BoxOfRange(level, node.start, node.num_children, node.bbMin, node.bbMax);
        // Snapping must precede the radius: measured from the unrounded midpoint, the sphere could
        // miss a corner once the center is written.
        node.bsCenter = SnapToWritten((node.bbMin + node.bbMax) * 0.5);
        node.bsRadius =
            RoundUpToWritten(RadiusOfRange(level, node.start, node.num_children, node.bsCenter));
    }
}
