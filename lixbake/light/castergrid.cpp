#include "castergrid.h"

#include "scene.h"

#include <algorithm>
#include <cmath>

#include "layout.h"

// Why the cull drops no caster that matters. ShadowRayBlocked(o, P, D, R)
// blocks, or counts a collapsed edge, only at a hit H = P + t D with
// 6 <= t <= R on o's plane. With the light at L = P + R D, H - L = -(R - t) D:
// H lies in the direction -D from the light, the direction of the lixel.
// A caster with a collapsed edge, or whose plane passes within
// kNearPlane of the light, is in Always and meets every lixel. For any
// other caster the hit must pass every edge test, m(i) . (H - V(i)) <= 1,
// so H lies in the caster's outline grown by one unit on every side (a
// convex region of its plane, found below by clipping a large square with
// those half-planes and kOutlineSlack more). The direction from the light
// of every point of that region is put in the grid: the region is clipped
// to each cube face's pyramid of directions (widened by the pad) and the
// box of its projection onto the face (grown by the pad) is listed.
// Rounding moves the computed H and D by far less than the slack and the
// pad allow for (a few thousandths of a unit at level coordinates, seen
// from at least kNearPlane away; the pad grows with the coordinates), so
// the cell of -D always lists every caster that could stop or count on the
// ray. A caster whose region is empty neither blocks nor counts anything.
// Each cell lists its casters in the light's order and a lixel's casters
// are walked in that order, so a lixel meets the same casters in the same
// order as the full walk, up to the first that blocks it.
// The hit of a ray from a lixel at distance R from the light lies at most
// R - 6 from the light, and on the caster's plane (within rounding): a
// caster all of whose grown outline (or plane, for those always tested)
// lies farther, less kNearSlack, is skipped for that lixel.
// When no caster of the light has a collapsed edge (CollapsedCasters 0),
// the lixels the light gives nothing are not walked at all (shadow.cpp):
// whether they are blocked changes no colour, and no walk of them could
// count a collapsed edge.

namespace {

// A plane this near the light sees the lixels at grazing angles that the
// rounding bound above does not cover: such casters are always tested.
constexpr double kNearPlane = 0.5;
// Added to the one-unit edge margin when the outline is grown.
constexpr double kOutlineSlack = 0.25;
constexpr double kOutlineSlackRelative = 1e-5;
// Widening of the face pyramids and growth of the projected boxes, in
// face coordinates (tangents), and its part that grows with the
// coordinates' size over the plane's distance from the light.
constexpr double kCellPad = 0.005;
constexpr double kCellPadRelative = 4e-6;
// Taken off the nearest distance of a caster's outline from the light.
constexpr double kNearSlack = 0.5;
constexpr double kNearSlackRelative = 1e-5;
// Half the side of the square the outline is clipped from; a region that
// still reaches near it is not closed.
constexpr double kOpenReach = 1e7;
// The occluder's edge margin (ShadowRayBlocked).
constexpr double kEdgeReach = 1.0;
// Cells per caster aimed at, and the largest cube-face side.
constexpr double kCellsPerCaster = 4.0;
constexpr int kMaxResolution = 48;

struct DVec {
    double v[3];
    double& operator[](int i) { return v[i]; }
    double operator[](int i) const { return v[i]; }
};

DVec D(const Vec3& a)
{
    return {{a.x(), a.y(), a.z()}};
}
DVec Sub(const DVec& a, const DVec& b)
{
    return {{a[0] - b[0], a[1] - b[1], a[2] - b[2]}};
}
DVec AddScaled(const DVec& a, const DVec& b, double s)
{
    return {{a[0] + b[0] * s, a[1] + b[1] * s, a[2] + b[2] * s}};
}
double DotD(const DVec& a, const DVec& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
DVec CrossD(const DVec& a, const DVec& b)
{
    return {{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]}};
}
DVec Unit(const DVec& a)
{
    double length = std::sqrt(DotD(a, a));
    return {{a[0] / length, a[1] / length, a[2] / length}};
}

// A convex polygon of at most a face loop's vertices, each clip adding
// at most one: kept in place, as the grid of a light clips thousands.
template <typename Point>
struct SmallPolygon {
    static constexpr int kCapacity = 2 * MAX_EDGES + 16;
    Point points[kCapacity];
    int count = 0;
    size_t size() const { return size_t(count); }
    bool empty() const { return count == 0; }
    void clear() { count = 0; }
    void push_back(const Point& p) { points[count++] = p; }
    const Point& operator[](size_t i) const { return points[i]; }
    const Point* begin() const { return points; }
    const Point* end() const { return points + count; }
};

// Keeps the part of a convex polygon where side(point) >= 0.
template <typename Point, typename Side>
void ClipInto(const SmallPolygon<Point>& polygon, Side side, SmallPolygon<Point>& out)
{
    out.clear();
    size_t n = polygon.size();
    double sides[SmallPolygon<Point>::kCapacity];
    for (size_t i = 0; i < n; i++)
        sides[i] = side(polygon[i]);
    for (size_t i = 0; i < n; i++) {
        size_t next = i + 1 < n ? i + 1 : 0;
        const Point& a = polygon[i];
        const Point& b = polygon[next];
        double sa = sides[i], sb = sides[next];
        if (sa >= 0)
            out.push_back(a);
        if ((sa >= 0) != (sb >= 0) && out.count < SmallPolygon<Point>::kCapacity) {
            double t = sa / (sa - sb);
            Point p;
            for (int k = 0; k < static_cast<int>(sizeof(p.v) / sizeof(double)); k++)
                p.v[k] = a.v[k] + (b.v[k] - a.v[k]) * t;
            out.push_back(p);
        }
    }
}

// Clips polygon in place, through spare.
template <typename Point, typename Side>
void Clip(SmallPolygon<Point>& polygon, Side side, SmallPolygon<Point>& spare)
{
    ClipInto(polygon, side, spare);
    polygon.count = spare.count;
    std::copy(spare.points, spare.points + spare.count, polygon.points);
}

struct Point2 {
    double v[2];
};

// The grown outline of a caster in world space, or false when it is not
// closed. Empty when no point can pass the edge tests.
bool GrownOutline(const SceneFace& occluder, double slack, SmallPolygon<DVec>& outline)
{
    DVec n = D(occluder.Normal);
    int least = 0;
    for (int k = 1; k < 3; k++)
        if (std::fabs(n[k]) < std::fabs(n[least]))
            least = k;
    DVec axis{};
    axis[least] = 1;
    DVec u = Unit(CrossD(n, axis));
    DVec w = CrossD(n, u);
    DVec origin = D(occluder.Points[0]);
    SmallPolygon<Point2> region, spare;
    region.push_back({{-kOpenReach, -kOpenReach}});
    region.push_back({{kOpenReach, -kOpenReach}});
    region.push_back({{kOpenReach, kOpenReach}});
    region.push_back({{-kOpenReach, kOpenReach}});
    for (size_t i = 0; i < occluder.Points.size() && !region.empty(); i++) {
        DVec m = D(occluder.EdgeNormals[i]);
        double a = DotD(m, u), b = DotD(m, w);
        double c = kEdgeReach + slack + DotD(m, Sub(D(occluder.Points[i]), origin));
        Clip(
            region, [&](const Point2& p) { return c - a * p.v[0] - b * p.v[1]; }, spare);
    }
    outline.clear();
    for (const Point2& p : region) {
        if (std::fabs(p.v[0]) >= kOpenReach / 2 || std::fabs(p.v[1]) >= kOpenReach / 2)
            return false;
        outline.push_back(AddScaled(AddScaled(origin, u, p.v[0]), w, p.v[1]));
    }
    return true;
}

// Cell range of one cube face: columns i0..i1, rows j0..j1.
struct CellBox {
    int i0, i1, j0, j1;
};

int CellIndex(double t, int resolution)
{
    int i = static_cast<int>(std::floor((t + 1.0) * 0.5 * resolution));
    return std::clamp(i, 0, resolution - 1);
}

// The cells of cube face f that directions of the outline (relative to the
// light) fall in, widened by pad; false when none.
bool FaceCells(const SmallPolygon<DVec>& relative, int f, double pad, int resolution,
               SmallPolygon<DVec>& part, SmallPolygon<DVec>& spare, CellBox& box)
{
    int axis = f / 2;
    double sign = f % 2 == 0 ? 1.0 : -1.0;
    int a = (axis + 1) % 3, b = (axis + 2) % 3;
    double widen = 1.0 + pad;
    bool ahead = false;
    for (const DVec& p : relative)
        if (sign * p[axis] > 0) {
            ahead = true;
            break;
        }
    if (!ahead)
        return false;
    // The outline itself until a plane cuts it, then its clipped copy.
    const SmallPolygon<DVec>* current = &relative;
    for (int k : {a, b})
        for (double s : {1.0, -1.0}) {
            auto side = [&](const DVec& p) { return sign * p[axis] * widen + s * p[k]; };
            // A plane with every vertex on its inner side leaves the
            // polygon as it is: most casters lie inside one face's pyramid.
            bool inside = true;
            for (const DVec& p : *current)
                if (!(side(p) >= 0)) {
                    inside = false;
                    break;
                }
            if (inside)
                continue;
            if (current == &relative) {
                ClipInto(relative, side, part);
                current = &part;
            } else {
                Clip(part, side, spare);
            }
            if (part.empty())
                return false;
        }
    double lo[2] = {1.0, 1.0}, hi[2] = {-1.0, -1.0};
    for (const DVec& p : *current) {
        double along = sign * p[axis];
        double size = std::fabs(p[0]) + std::fabs(p[1]) + std::fabs(p[2]);
        if (!(along > 1e-9 * size)) {
            lo[0] = lo[1] = -1.0;
            hi[0] = hi[1] = 1.0;
            break;
        }
        double t[2] = {p[a] / along, p[b] / along};
        for (int k = 0; k < 2; k++) {
            lo[k] = std::min(lo[k], t[k]);
            hi[k] = std::max(hi[k], t[k]);
        }
    }
    box.i0 = CellIndex(lo[0] - pad, resolution);
    box.i1 = CellIndex(hi[0] + pad, resolution);
    box.j0 = CellIndex(lo[1] - pad, resolution);
    box.j1 = CellIndex(hi[1] + pad, resolution);
    return true;
}

// A caster's cells on one cube face.
struct ListedBox {
    int Caster, Face;
    CellBox Box;
};

// Calls visit(cell) for every cell of listed, on a grid of resolution.
template <typename Visit>
void ForEachCell(const ListedBox& listed, int resolution, Visit visit)
{
    const CellBox& box = listed.Box;
    for (int j = box.j0; j <= box.j1; j++)
        for (int i = box.i0; i <= box.i1; i++)
            visit((listed.Face * resolution + j) * resolution + i);
}

// The distance from point to the box of the outline.
double BoxDistance(const SmallPolygon<DVec>& outline, const DVec& point)
{
    double sum = 0;
    for (int k = 0; k < 3; k++) {
        double lo = HUGE_VAL, hi = -HUGE_VAL;
        for (const DVec& p : outline) {
            lo = std::min(lo, p[k]);
            hi = std::max(hi, p[k]);
        }
        double gap = std::max({lo - point[k], point[k] - hi, 0.0});
        sum += gap * gap;
    }
    return std::sqrt(sum);
}

// A distance as a float no larger than it (0 for none).
float NearBound(double distance)
{
    if (!(distance > 0))
        return 0.0f;
    float f = static_cast<float>(distance);
    return f > distance ? std::nextafter(f, 0.0f) : f;
}

bool HasCollapsedEdge(const SceneFace& occluder)
{
    for (char collapsed : occluder.EdgeCollapsed)
        if (collapsed)
            return true;
    return false;
}

} // namespace

CasterGrid BuildCasterGrid(const LightScene& scene, const Light& light,
                           const std::vector<ShadowCaster>& casters)
{
    CasterGrid grid;
    int count = static_cast<int>(casters.size());
    if (count == 0)
        return grid;
    grid.Resolution =
        std::clamp(static_cast<int>(std::ceil(std::sqrt(kCellsPerCaster * count / kCubeFaces))), 1,
                   kMaxResolution);
    int g = grid.Resolution;
    int cells = kCubeFaces * g * g;
    DVec origin = D(light.origin);
    double originSize = std::fabs(origin[0]) + std::fabs(origin[1]) + std::fabs(origin[2]);
    // Each caster's cell boxes, face by face in caster order; the cells
    // are counted from them, then filled in that order, so that every
    // cell lists its casters ascending.
    std::vector<ListedBox> boxes;
    boxes.reserve(size_t(count));
    grid.First.assign(size_t(cells) + 1, 0);
    SmallPolygon<DVec> outline, relative, part, spare;
    grid.Near.assign(size_t(count), 0.0f);
    for (int c = 0; c < count; c++) {
        const SceneFace& occluder = scene.Faces[casters[c].Face];
        double height = DotD(D(occluder.Normal), origin) - occluder.Dist;
        double size = originSize + light.attenuation[1] + casters[c].Extent;
        double slack = kOutlineSlack + kOutlineSlackRelative * size;
        double nearSlack = kNearSlack + kNearSlackRelative * size;
        bool collapsed = HasCollapsedEdge(occluder);
        grid.CollapsedCasters += collapsed ? 1 : 0;
        if (collapsed || !(std::fabs(height) >= kNearPlane) ||
            !GrownOutline(occluder, slack, outline)) {
            grid.Always.push_back(c);
            grid.Near[size_t(c)] = NearBound(std::fabs(height) - nearSlack);
            continue;
        }
        if (outline.empty())
            continue;
        grid.Near[size_t(c)] = NearBound(BoxDistance(outline, origin) - nearSlack);
        relative.clear();
        for (const DVec& p : outline)
            relative.push_back(Sub(p, origin));
        double pad = kCellPad + kCellPadRelative * size / std::fabs(height);
        for (int f = 0; f < kCubeFaces; f++) {
            ListedBox listed;
            if (!FaceCells(relative, f, pad, g, part, spare, listed.Box))
                continue;
            listed.Caster = c;
            listed.Face = f;
            boxes.push_back(listed);
            ForEachCell(listed, g, [&](int cell) { grid.First[size_t(cell) + 1]++; });
        }
    }
    for (int cell = 0; cell < cells; cell++)
        grid.First[cell + 1] += grid.First[cell];
    grid.Entries.resize(size_t(grid.First[size_t(cells)]));
    std::vector<int> fill(grid.First.begin(), grid.First.end() - 1);
    for (const ListedBox& listed : boxes)
        ForEachCell(
            listed, g, [&](int cell) { grid.Entries[size_t(fill[cell]++)] = listed.Caster; });
    return grid;
}
