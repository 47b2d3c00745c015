#include "layout.h"

#include <climits>
#include <cmath>
#include <new>

#include "lixassert.h"

const float kNearDistance = static_cast<float>(std::sqrt(512.0));

namespace {

// Squared edge lengths at or below this give an edge no interpolation weight.
constexpr double kVanishingEdge2 = 1e-10;
// A point within this distance of a vertex or an edge takes its normal.
constexpr double kNormalSnapDistance = 1.0;
// Edges are blended a little beyond their ends: this many world units.
constexpr double kEdgeTolerance = 0.2;
// Keeps the weight of an edge finite however near the point lies.
constexpr double kWeightBias = 0.01;
// The most lixels a grid can hold: its count is an int.
constexpr double kMaxGridSamples = INT_MAX;

// The texture-space to world mapping of one system, decomposed once for all
// the lixels of a face.
struct UvSystem {
    LuMatrix a = {};
    float rhs[3] = {0, 0, 0};
    int index[3] = {0, 0, 0};
};

// World point of texture coordinates (u, v) on the system's plane.
Vec3 UvPoint(const UvSystem& system, float u, float v)
{
    float b[3] = {static_cast<float>(double(system.rhs[0]) + u),
                  static_cast<float>(double(system.rhs[1]) + v), system.rhs[2]};
    LUBackSubstitute(system.a, system.index, b, 3);
    return Vec3(b[0], b[1], b[2]);
}

// Lines of a grid along one axis before oversampling: one lixel of border
// below the minimum, enough to pass the maximum, never fewer than two.
double GridLines(float origin, float maximum, float step)
{
    double lines = std::ceil((double(maximum) - origin) / step) + 1;
    return lines < 2 ? 2 : lines;
}

// The lixel count of a grid of samplesU x samplesV, which must be an int: a
// larger grid (a face far too big for its texture scale) cannot be
// allocated, and is reported as such rather than counted wrongly.
int GridSamples(double samplesU, double samplesV)
{
    if (!(samplesU * samplesV <= kMaxGridSamples))
        throw std::bad_alloc();
    return static_cast<int>(samplesU * samplesV);
}

int CoverageOf(float distance)
{
    if (distance < kInsideDistance)
        return Inside;
    return distance <= kNearDistance ? Near : Outside;
}

} // namespace

void BuildFacePolygon(FacePolygon& polygon, const Vec3* points, int num)
{
    LIX_ASSERT(num>=3);
    LIX_ASSERT(num<=MAX_EDGES);
    polygon.Count = num;
    for (int i = 0; i < num; i++)
        polygon.Points[i] = points[i];
    int reference = -1;
    for (int i = 0; i < num; i++) {
        Vec3 e = polygon.Points[(i + 1) % num] - polygon.Points[i];
        double length2 = Dot(e, e);
        float inverse = static_cast<float>(1.0 / length2);
        polygon.Edge[i] = e;
        polygon.Usable[i] = length2 > 0 && std::isfinite(inverse);
        polygon.InvLength2[i] = polygon.Usable[i] ? inverse : 0.0f;
        polygon.Normal[i] = Vec3();
        polygon.Dist[i] = 0;
        if (!polygon.Usable[i])
            continue;
        polygon.Normal[i] = Vec3(-e.y(), e.x(), 0) / e.Len();
        polygon.Dist[i] = static_cast<float>(Dot(polygon.Normal[i], polygon.Points[i]));
        if (reference < 0)
            reference = i;
    }
    if (reference < 0)
        return;
    // The loop may come in either winding: when a vertex off the reference
    // edge lies on the outer side of it, every normal points inwards.
    for (int k = reference + 2; k < num; k++) {
        double side = Dot(polygon.Normal[reference], polygon.Points[k]) - polygon.Dist[reference];
        if (side > kInsideDistance) {
            for (int i = 0; i < num; i++) {
                polygon.Normal[i] = polygon.Normal[i] * -1.0;
                polygon.Dist[i] = -polygon.Dist[i];
            }
            break;
        }
    }
}

float ClosestPolygonPoint(const FacePolygon& polygon, Vec3& point)
{
    bool inside = true;
    bool anyEdge = false;
    for (int i = 0; i < polygon.Count; i++) {
        if (!polygon.Usable[i])
            continue;
        anyEdge = true;
        if (Dot(polygon.Normal[i], point) - polygon.Dist[i] > 0) {
            inside = false;
            break;
        }
    }
    if (inside && anyEdge)
        return 0.0f;
    // A polygon without a usable edge is a single point.
    Vec3 best = polygon.Points[0];
    double bestDistance = Distance(best, point);
    bool found = false;
    for (int i = 0; i < polygon.Count; i++) {
        if (!polygon.Usable[i])
            continue;
        const Vec3& start = polygon.Points[i];
        double t = Dot(point - start, polygon.Edge[i]) * polygon.InvLength2[i];
        Vec3 candidate;
        if (t < 0)
            candidate = start;
        else if (t > 1)
            candidate = polygon.Points[(i + 1) % polygon.Count];
        else
            candidate = start + polygon.Edge[i] * t;
        double distance = Distance(candidate, point);
        if (!found || distance < bestDistance) {
            best = candidate;
            bestDistance = distance;
            found = true;
        }
    }
    point = best;
    return static_cast<float>(bestDistance);
}

void LayoutGridLines(const TextureSystem& system, const Vec3& uvMin, const Vec3& uvMax,
                     double& linesU, double& linesV)
{
    linesU = linesV = 0;
    if (system.bad)
        return;
    float stepU = kLixelSize * system.ScaleU;
    float stepV = kLixelSize * system.ScaleV;
    linesU = GridLines(uvMin.x() - stepU, uvMax.x(), stepU);
    linesV = GridLines(uvMin.y() - stepV, uvMax.y(), stepV);
}

LightMap LayoutLightMap(const TextureSystem& system, const FacePolygon& polygon, const Vec3& uvMin,
                        const Vec3& uvMax, int oversampling)
{
    LightMap map;
    if (system.bad) {
        map.OriginU = uvMin.x();
        map.OriginV = uvMin.y();
        return map;
    }
    float stepU = kLixelSize * system.ScaleU;
    float stepV = kLixelSize * system.ScaleV;
    map.OriginU = uvMin.x() - stepU;
    map.OriginV = uvMin.y() - stepV;
    UvSystem uv;
    PrepareUvSystem(system.Normal, system.M, system.N, system.P, uv.a, uv.rhs, uv.index);
    map.Origin = UvPoint(uv, map.OriginU, map.OriginV);
    double samplesU = GridLines(map.OriginU, uvMax.x(), stepU) * oversampling;
    double samplesV = GridLines(map.OriginV, uvMax.y(), stepV) * oversampling;
    map.NumSamples = GridSamples(samplesU, samplesV);
    map.SamplesU = static_cast<int>(samplesU);
    map.SamplesV = static_cast<int>(samplesV);
    map.Lixels.resize(map.NumSamples);
    for (int r = 0; r < map.SamplesV; r++) {
        float v = map.OriginV + (float(r) / float(oversampling)) * stepV;
        for (int k = 0; k < map.SamplesU; k++) {
            float u = map.OriginU + (float(k) / float(oversampling)) * stepU;
            Lixel& lixel = map.Lixels[r * map.SamplesU + k];
            lixel.U = u;
            lixel.V = v;
            lixel.GridPosition = UvPoint(uv, u, v);
            lixel.Color = system.ambient;
            Vec3 p(u, v, 0);
            lixel.Coverage = CoverageOf(ClosestPolygonPoint(polygon, p));
            if (lixel.Coverage != Outside)
                lixel.Position = UvPoint(uv, p.x(), p.y());
        }
    }
    return map;
}

void BuildFaceNormalData(FaceNormalData& data, const Vec3* points, const Vec3* normals, int count)
{
    for (int j = 0; j < count; j++) {
        LIX_ASSERT(j<MAX_EDGES);
        data.Points[j] = points[j];
        data.Normals[j] = normals[j];
    }
    data.Count = count;
    for (int j = 0; j < count; j++) {
        Vec3 e = data.Points[(j + 1) % count] - data.Points[j];
        double length2 = Dot(e, e);
        data.Edge[j] = e;
        data.Weight[j] = length2 <= kVanishingEdge2 ? 0.0f : static_cast<float>(1.0 / length2);
    }
}

Vec3 InterpolateNormal(const FaceNormalData& data, const Vec3& point, const Vec3& faceNormal)
{
    for (int j = 0; j < data.Count; j++)
        if (Distance(point, data.Points[j]) < kNormalSnapDistance)
            return data.Normals[j];
    Vec3 normalSum;
    double weightSum = 0;
    bool any = false;
    for (int j = 0; j < data.Count; j++) {
        double t = Dot(point - data.Points[j], data.Edge[j]) * data.Weight[j];
        double tolerance = kEdgeTolerance * std::sqrt(double(data.Weight[j]));
        if (t < -tolerance || t > 1 + tolerance)
            continue;
        Vec3 n = data.Normals[j] * (1 - t) + data.Normals[(j + 1) % data.Count] * t;
        if (n.Len() < EPS_DOT)
            n = faceNormal;
        n = n / n.Len();
        Vec3 onEdge = data.Points[j] + data.Edge[j] * t;
        double distance = Distance(onEdge, point);
        if (distance < kNormalSnapDistance)
            return n;
        double weight = 1.0 / (distance * distance + kWeightBias);
        weightSum += weight;
        normalSum = normalSum + n * weight;
        any = true;
    }
    if (!any)
        return faceNormal;
    Vec3 average = normalSum / weightSum;
    if (average.Len() >= EPS_DOT)
        return average / average.Len();
    return faceNormal;
}

void SetLixelNormals(LightMap& map, const Vec3& faceNormal, const FaceNormalData* data)
{
    for (Lixel& lixel : map.Lixels) {
        if (lixel.Coverage == Outside)
            continue;
        lixel.Normal = data ? InterpolateNormal(*data, lixel.Position, faceNormal) : faceNormal;
    }
}

LightMap CopyGrid(const LightMap& map)
{
    LightMap grid;
    grid.Bad = map.Bad;
    grid.OriginU = map.OriginU;
    grid.OriginV = map.OriginV;
    grid.Origin = map.Origin;
    grid.SamplesU = map.SamplesU;
    grid.SamplesV = map.SamplesV;
    grid.NumSamples = map.NumSamples;
    grid.LightBin = map.LightBin;
    grid.MeatBin = map.MeatBin;
    grid.Placed = map.Placed;
    grid.Halvings = map.Halvings;
    grid.LightTexture = map.LightTexture;
    grid.LtU = map.LtU;
    grid.LtV = map.LtV;
    return grid;
}
