#include "occlusion.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "extralight.h"
#include "shadow.h"

namespace {

// A face this little behind the lixel along the ray still counts, so that
// a lixel on the plane of a face it meets (at an inside corner) is
// occluded by it.
constexpr float kOcclusionStart = -0.5f;
constexpr double kGoldenAngle = 2.39996322972865332;
// A lixel this far behind a face's plane (times the longest a unit
// direction's dot product with its normal can round to) meets it along no
// direction: the ray would reach the plane before kOcclusionStart.
constexpr double kBehindPlane = -kOcclusionStart * 1.001;
// Lixels of a map taken together, each way, to pick the near faces their
// rays may reach before each lixel picks its own.
constexpr int kOcclusionTile = 8;
// Room on the squared reach when a whole tile is tested: what a lixel's
// own test in doubles may round past.
constexpr double kTileSlack = 1e-6;

// The fixed set of directions in a frame (tangent, bitangent, normal): a
// spiral over the unit disc lifted onto the hemisphere, which gives the
// directions the density of the cosine. Direction i is
// tangent * Along[i][0] + bitangent * Along[i][1] + normal * Along[i][2].
struct HemisphereSpiral {
    double Along[kOcclusionDirections][3];
};

HemisphereSpiral MakeHemisphereSpiral()
{
    HemisphereSpiral spiral;
    for (int i = 0; i < kOcclusionDirections; i++) {
        double r2 = (i + 0.5) / kOcclusionDirections;
        double r = std::sqrt(r2);
        double angle = i * kGoldenAngle;
        spiral.Along[i][0] = r * std::cos(angle);
        spiral.Along[i][1] = r * std::sin(angle);
        spiral.Along[i][2] = std::sqrt(1.0 - r2);
    }
    return spiral;
}

// The faces a face's lixels may meet (FacesNear), their boxes side by
// side, and for each direction the one (by position in the list) that
// last met it: the next lixel's ray that way most often meets it too.
// Faces are marked with the number of the lixel whose close list holds
// them, so that the one to try first is taken only from that list.
struct OcclusionScratch {
    std::vector<int> near;
    std::vector<Vec3> centres, halfSizes;
    std::vector<int> tile;  // positions in near of the faces a tile's lixels may reach
    std::vector<int> close; // positions in near
    std::vector<int> closeOf;
    int lixel = 0;
    int lastMet[kOcclusionDirections];

    void Start(const LightScene& scene, std::vector<int> faces)
    {
        near = std::move(faces);
        centres.clear();
        halfSizes.clear();
        for (int f : near) {
            centres.push_back(scene.Faces[f].Centre);
            halfSizes.push_back(scene.Faces[f].HalfSize);
        }
        closeOf.assign(near.size(), -1);
        tile.resize(near.size());
        for (size_t j = 0; j < near.size(); j++)
            tile[j] = int(j);
        lixel = 0;
        for (int& met : lastMet)
            met = -1;
    }
};

// Squared distance from point to a box.
double SquaredBoxDistance(const Vec3& centre, const Vec3& halfSize, const Vec3& point)
{
    double sum = 0;
    for (int a = 0; a < 3; a++) {
        double d = std::fabs(double(point[a]) - centre[a]) - halfSize[a];
        if (d > 0)
            sum += d * d;
    }
    return sum;
}

} // namespace

void TangentFrame(const Vec3& normal, Vec3& tangent, Vec3& bitangent)
{
    // The axis least along the normal gives the steadiest cross product.
    Vec3 axis(1, 0, 0);
    float ax = std::fabs(normal.x()), ay = std::fabs(normal.y()), az = std::fabs(normal.z());
    if (ay <= ax && ay <= az)
        axis = Vec3(0, 1, 0);
    else if (az <= ax && az <= ay)
        axis = Vec3(0, 0, 1);
    tangent = Cross(normal, axis);
    tangent = tangent / tangent.Len();
    bitangent = Cross(normal, tangent);
}

namespace {

// The faces off plane whose boxes lie within reach of the box of face
// (centre and half sizes), in tree order: all that a ray of that length
// from a point of the face can meet.
std::vector<int> FacesNear(const LightScene& scene, const SceneFace& face, float reach)
{
    std::vector<int> near;
    const BoxTree& tree = scene.Extras->Rays.Tree;
    if (tree.Nodes.empty())
        return near;
    float lo[3], hi[3];
    for (int a = 0; a < 3; a++) {
        lo[a] = face.Centre[a] - face.HalfSize[a] - reach;
        hi[a] = face.Centre[a] + face.HalfSize[a] + reach;
    }
    std::vector<int> stack{0};
    while (!stack.empty()) {
        const RayNode& node = tree.Nodes[stack.back()];
        stack.pop_back();
        bool meets = true;
        for (int a = 0; a < 3; a++)
            if (node.Max[a] < lo[a] || node.Min[a] > hi[a])
                meets = false;
        if (!meets)
            continue;
        if (node.Count == 0) {
            stack.push_back(node.First + 1);
            stack.push_back(node.First);
            continue;
        }
        for (int i = node.First; i < node.First + node.Count; i++)
            if (scene.Faces[tree.Items[i]].plane != face.plane)
                near.push_back(tree.Items[i]);
    }
    return near;
}

} // namespace

namespace {

// OpenShare with the scratch of the face whose lixel point is.
float OpenShareOf(const LightScene& scene, const HemisphereSpiral& spiral, OcclusionScratch& s,
                  const Vec3& point, const Vec3& normal, float distance, long long& rays)
{
    // Only the faces whose boxes the rays can reach are tried; a lixel with
    // none within the distance is open without a ray.
    double reach = double(distance) + 2.0;
    s.close.clear();
    s.lixel++;
    for (int j : s.tile)
        if (SquaredBoxDistance(s.centres[j], s.halfSizes[j], point) <= reach * reach) {
            // The ray test reaches a face's plane at (Dist - N.p) / (N.d),
            // N.d being negative and at most 1 long; from behind the plane
            // that is before the start.
            const SceneFace& face = scene.Faces[s.near[j]];
            if (face.Dist - Dot(face.Normal, point) > kBehindPlane)
                continue;
            s.close.push_back(int(j));
            s.closeOf[j] = s.lixel;
        }
    if (s.close.empty())
        return 1.0f;
    Vec3 tangent, bitangent;
    TangentFrame(normal, tangent, bitangent);
    auto meets = [&](int j, const Vec3& direction) {
        return RayMeetsFront(scene.Faces[s.near[j]], point, direction, kOcclusionStart, distance);
    };
    int open = 0;
    for (int i = 0; i < kOcclusionDirections; i++) {
        const double* along = spiral.Along[i];
        Vec3 direction = tangent * along[0] + bitangent * along[1] + normal * along[2];
        rays++;
        // Whether any close face meets the ray: the one that met the last
        // ray this way first, when it is close to this lixel too.
        int first = s.lastMet[i];
        bool met = first >= 0 && s.closeOf[first] == s.lixel && meets(first, direction);
        for (size_t k = 0; !met && k < s.close.size(); k++) {
            int j = s.close[k];
            if (j != first && meets(j, direction)) {
                met = true;
                s.lastMet[i] = j;
            }
        }
        if (!met)
            open++;
    }
    return static_cast<float>(open) / kOcclusionDirections;
}

// Squared distance from the box of centre and half sizes to the box lo..hi.
double SquaredBoxGap(const Vec3& centre, const Vec3& halfSize, const double lo[3],
                     const double hi[3])
{
    double sum = 0;
    for (int a = 0; a < 3; a++) {
        double c = centre[a];
        double d = std::max({lo[a] - c, c - hi[a], 0.0}) - halfSize[a];
        if (d > 0)
            sum += d * d;
    }
    return sum;
}

// Lixels u0 .. u1 - 1 of rows v0 .. v1 - 1 of a map.
struct MapTile {
    int u0, u1, v0, v1;
};

// Sets the scratch's tile to the near faces that some lixel of the tile
// may reach: a face farther than reach from the box of the tile's lixels
// is farther from each of them. False when every lixel of the tile lies
// outside the face.
bool PickTileFaces(const LightMap& map, const MapTile& tile, double reach,
                   OcclusionScratch& scratch)
{
    double lo[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL};
    double hi[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    for (int v = tile.v0; v < tile.v1; v++)
        for (int u = tile.u0; u < tile.u1; u++) {
            const Lixel& lixel = map.Lixels[size_t(v) * size_t(map.SamplesU) + size_t(u)];
            if (lixel.Coverage == Outside)
                continue;
            for (int a = 0; a < 3; a++) {
                lo[a] = std::min(lo[a], double(lixel.Position[a]));
                hi[a] = std::max(hi[a], double(lixel.Position[a]));
            }
        }
    if (lo[0] > hi[0])
        return false;
    scratch.tile.clear();
    for (size_t j = 0; j < scratch.near.size(); j++)
        if (SquaredBoxGap(scratch.centres[j], scratch.halfSizes[j], lo, hi) <=
            reach * reach * (1 + kTileSlack) + kTileSlack)
            scratch.tile.push_back(int(j));
    return true;
}

// Occludes the lixels first .. end - 1 with the scratch's tile of near faces.
void OccludeLixels(LixelArray& lixels, size_t first, size_t end, const LightScene& scene,
                   const HemisphereSpiral& spiral, OcclusionScratch& scratch, float distance,
                   long long& rays)
{
    for (size_t i = first; i < end; i++) {
        Lixel& lixel = lixels[i];
        if (lixel.Coverage == Outside)
            continue;
        float share =
            OpenShareOf(scene, spiral, scratch, lixel.Position, lixel.Normal, distance, rays);
        // An open lixel keeps its ambient light exactly.
        if (share < 1.0f)
            lixel.Color = lixel.Color * share;
    }
}

} // namespace

float OpenShare(const LightScene& scene, const std::vector<int>& near, const Vec3& point,
                const Vec3& normal, float distance, long long& rays)
{
    OcclusionScratch scratch;
    scratch.Start(scene, near);
    return OpenShareOf(scene, MakeHemisphereSpiral(), scratch, point, normal, distance, rays);
}

void OccludeAmbient(LightMap& map, const LightScene& scene, int f, long long& rays)
{
    float distance = scene.Settings->Extras.OcclusionDistance;
    std::vector<int> near = FacesNear(scene, scene.Faces[f], distance + 2.0f);
    if (near.empty())
        return;
    const HemisphereSpiral spiral = MakeHemisphereSpiral();
    OcclusionScratch scratch;
    scratch.Start(scene, std::move(near));
    // The working map is its grid, SamplesV rows of SamplesU lixels, taken
    // tile by tile (each lixel's share is its own).
    const int width = map.SamplesU, height = map.SamplesV;
    const double reach = double(distance) + 2.0;
    for (int v0 = 0; v0 < height; v0 += kOcclusionTile)
        for (int u0 = 0; u0 < width; u0 += kOcclusionTile) {
            MapTile tile{u0, std::min(width, u0 + kOcclusionTile), v0,
                         std::min(height, v0 + kOcclusionTile)};
            if (!PickTileFaces(map, tile, reach, scratch))
                continue;
            for (int v = tile.v0; v < tile.v1; v++) {
                size_t row = size_t(v) * size_t(width);
                OccludeLixels(map.Lixels, row + size_t(tile.u0), row + size_t(tile.u1), scene,
                              spiral, scratch, distance, rays);
            }
        }
}
