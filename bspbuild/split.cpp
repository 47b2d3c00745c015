/*
 * Cuts a triangle along a plane in two steps. SplitTriangle walks the edges once, sorting corners
 * into a front and a back polygon and asking SplitPoint for a new corner where an edge changes
 * sides; EmitPolygon then fans each polygon into triangles. Corners are vertex numbers in the
 * level, so both polygons share the new ones.
 */
#include "split.h"

#include "meshtris.h"
#include "numform.h"

namespace {

bool PositionBefore(const Vec3& a, const Vec3& b)
{
    if (a.x != b.x)
        return a.x < b.x;
    if (a.y != b.y)
        return a.y < b.y;
    return a.z < b.z;
}

// The corner where the edge between vertices a and b meets the plane. The
// edge is walked from the same end whichever triangle asks, so neighbours
// that share the edge get the very same point.
int SplitPoint(BspLevel& level, const BspPlane& plane, int a, int b)
{
    if (PositionBefore(level.verts[b].pos, level.verts[a].pos) ||
        (level.verts[b].pos.x == level.verts[a].pos.x &&
         level.verts[b].pos.y == level.verts[a].pos.y &&
         level.verts[b].pos.z == level.verts[a].pos.z && b < a))
        std::swap(a, b);
    const BspVertex& va = level.verts[a];
    const BspVertex& vb = level.verts[b];
    double da = Dot(plane.normal, va.pos) - plane.nDotp;
    double db = Dot(plane.normal, vb.pos) - plane.nDotp;
    // The ends lie more than ON_EPSILON off the plane on opposite sides, so the divisor cannot be
    // zero and t falls between 0 and 1: da = 3 and db = -1 give t = 0.75.
    double t = da / (da - db);
    BspVertex point;
    point.pos = SnapToWritten(Lerp(va.pos, vb.pos, t));
    Vec3 normal = Lerp(va.normal, vb.normal, t);
    double length = Length(normal);
    // Opposite normals can cancel to almost nothing, which cannot be scaled to unit length; the
    // first end's normal stands in.
    point.normal = length > 1e-12 ? SnapToWritten(normal * (1.0 / length)) : va.normal;
    point.tu = SnapToWritten(va.tu + (vb.tu - va.tu) * t);
    point.tv = SnapToWritten(va.tv + (vb.tv - va.tv) * t);
    point.texture = va.texture;
    return FindOrAddVertex(level, point);
}

// Fans the polygon (at most four corners, in the triangle's winding) into
// triangles that keep tri's attributes.
void EmitPolygon(BspLevel& level, const BspTriangle& tri, const int* corners, int count,
                 std::vector<BspTriangle>& out)
{
    // Corners 0 1 2 3 give 0 1 2 and 0 2 3; fewer than three give nothing.
    for (int k = 1; k + 1 < count; k++) {
        BspTriangle piece = tri;
        piece.v[0] = corners[0];
        piece.v[1] = corners[k];
        piece.v[2] = corners[k + 1];
        piece.area =
            0.5 * Length(TriangleCross(level.verts[piece.v[0]].pos, level.verts[piece.v[1]].pos,
                                       level.verts[piece.v[2]].pos));
        if (piece.area < DEGENERATE_AREA) {
            level.stats.slivers++;
            continue;
        }
        out.push_back(piece);
    }
}

} // namespace

int SideOfDistance(double dist)
{
    if (dist > ON_EPSILON)
        return 1;
    if (dist < -ON_EPSILON)
        return -1;
    return 0;
}

void SplitTriangle(BspLevel& level, const BspTriangle& tri, const BspPlane& plane,
                   const double dist[3], std::vector<BspTriangle>& front,
                   std::vector<BspTriangle>& back)
{
    int frontCorners[4], backCorners[4];
    int nFront = 0, nBack = 0;
    for (int k = 0; k < 3; k++) {
        int next = (k + 1) % 3;
        int side = SideOfDistance(dist[k]);
        int nextSide = SideOfDistance(dist[next]);
        if (side >= 0)
            frontCorners[nFront++] = tri.v[k];
        if (side <= 0)
            backCorners[nBack++] = tri.v[k];
        // Sides 1, -1, 0 make front v0, point, v2 and back point, v1, v2: a corner on the plane
        // joins both polygons and its edges need no cut.
        if (side * nextSide < 0) {
            int point = SplitPoint(level, plane, tri.v[k], tri.v[next]);
            frontCorners[nFront++] = point;
            backCorners[nBack++] = point;
        }
    }
    EmitPolygon(level, tri, frontCorners, nFront, front);
    EmitPolygon(level, tri, backCorners, nBack, back);
}
