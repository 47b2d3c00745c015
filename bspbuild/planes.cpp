#include "planes.h"

#include "numform.h"

#include <algorithm>
#include <cmath>

namespace {

// The canonical orientation has the largest normal component positive (the
// first of equal ones), so a plane and its reverse meet in one record.
bool NeedsFlip(const Vec3& n)
{
    double ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
    if (ax >= ay && ax >= az)
        return n.x < 0.0;
    if (ay >= az)
        return n.y < 0.0;
    return n.z < 0.0;
}

// Cell numbers stay well inside int64, so that the neighbours of a cell
// (one step either way) are representable too. Distances so far out that
// they clamp share cells; SamePlane still decides every match.
constexpr double MAX_CELL = 1e18;

int64_t CellNumber(double value, double width)
{
    double cell = std::floor(value / width);
    return static_cast<int64_t>(std::max(-MAX_CELL, std::min(MAX_CELL, cell)));
}

PlaneCell CellOf(const Vec3& n, double d)
{
    PlaneCell cell;
    cell.q[0] = CellNumber(n.x, PLANE_NORMAL_EPSILON);
    cell.q[1] = CellNumber(n.y, PLANE_NORMAL_EPSILON);
    cell.q[2] = CellNumber(n.z, PLANE_NORMAL_EPSILON);
    cell.q[3] = CellNumber(d, PLANE_DIST_EPSILON);
    return cell;
}

bool SamePlane(const BspPlane& plane, const Vec3& n, double d)
{
    return std::fabs(plane.normal.x - n.x) <= PLANE_NORMAL_EPSILON &&
           std::fabs(plane.normal.y - n.y) <= PLANE_NORMAL_EPSILON &&
           std::fabs(plane.normal.z - n.z) <= PLANE_NORMAL_EPSILON &&
           std::fabs(plane.nDotp - d) <= PLANE_DIST_EPSILON;
}

int FindInCell(const BspLevel& level, const PlaneCell& cell, const Vec3& n, double d)
{
    auto found = level.planeCells.find(cell);
    if (found == level.planeCells.end())
        return -1;
    for (int index : found->second)
        if (SamePlane(level.planes[index], n, d))
            return index;
    return -1;
}

// Cells are one tolerance wide, so a match lies in the plane's own cell or
// in one of its neighbours. The own cell is searched first because nearly
// every lookup of a level hits there; the lowest matching index among the
// neighbours wins so that the result does not depend on the search order.
int FindPlane(const BspLevel& level, const Vec3& n, double d)
{
    PlaneCell home = CellOf(n, d);
    int best = FindInCell(level, home, n, d);
    if (best >= 0)
        return best;
    for (int i = 0; i < 81; i++) {
        PlaneCell cell = home;
        int code = i;
        for (int k = 0; k < 4; k++) {
            cell.q[k] += code % 3 - 1;
            code /= 3;
        }
        int index = FindInCell(level, cell, n, d);
        if (index >= 0 && (best < 0 || index < best))
            best = index;
    }
    return best;
}

} // namespace

double PlaneDistance(const BspPlane& plane, const Vec3& point)
{
    return Dot(plane.normal, point) - plane.nDotp;
}

int FindOrAddPlane(BspLevel& level, const Vec3& normal, double dist, int* agree)
{
    bool flip = NeedsFlip(normal);
    Vec3 n = flip ? normal * -1.0 : normal;
    double d = flip ? -dist : dist;
    *agree = flip ? 0 : 1;
    n = SnapToWritten(n);
    d = SnapToWritten(d);
    int index = FindPlane(level, n, d);
    if (index >= 0)
        return index;
    // A normal whose two largest components are nearly equal may have been
    // stored the other way round.
    index = FindPlane(level, n * -1.0, -d);
    if (index >= 0) {
        *agree = 1 - *agree;
        return index;
    }
    index = static_cast<int>(level.planes.size());
    level.planes.push_back({n, d});
    level.planeCells[CellOf(n, d)].push_back(index);
    return index;
}
