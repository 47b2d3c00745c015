#include "occlusion.h"

#include <cmath>
#include <vector>

#include "extralight.h"
#include "shadow.h"

namespace {

// A face this little behind the lixel along the ray still counts, so that
// a lixel on the plane of a face it meets (at an inside corner) is
// occluded by it.
constexpr float kOcclusionStart = -0.5f;
constexpr double kGoldenAngle = 2.39996322972865332;

// Direction i of the fixed set in the frame (tangent, bitangent, normal):
// a spiral over the unit disc lifted onto the hemisphere, which gives the
// directions the density of the cosine.
Vec3 HemisphereDirection(int i, const Vec3& tangent, const Vec3& bitangent, const Vec3& normal)
{
    double r2 = (i + 0.5) / kOcclusionDirections;
    double r = std::sqrt(r2);
    double angle = i * kGoldenAngle;
    double up = std::sqrt(1.0 - r2);
    return tangent * (r * std::cos(angle)) + bitangent * (r * std::sin(angle)) + normal * up;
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

// Squared distance from point to a face's box.
double SquaredBoxDistance(const SceneFace& face, const Vec3& point)
{
    double sum = 0;
    for (int a = 0; a < 3; a++) {
        double d = std::fabs(double(point[a]) - face.Centre[a]) - face.HalfSize[a];
        if (d > 0)
            sum += d * d;
    }
    return sum;
}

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

float OpenShare(const LightScene& scene, const std::vector<int>& near, const Vec3& point,
                const Vec3& normal, float distance, long long& rays)
{
    // Only the faces whose boxes the rays can reach are tried; a lixel with
    // none within the distance is open without a ray.
    double reach = double(distance) + 2.0;
    std::vector<int> close;
    for (int f : near)
        if (SquaredBoxDistance(scene.Faces[f], point) <= reach * reach)
            close.push_back(f);
    if (close.empty())
        return 1.0f;
    Vec3 tangent, bitangent;
    TangentFrame(normal, tangent, bitangent);
    int open = 0;
    for (int i = 0; i < kOcclusionDirections; i++) {
        Vec3 direction = HemisphereDirection(i, tangent, bitangent, normal);
        rays++;
        bool met = false;
        for (int f : close) {
            if (RayMeetsFront(scene.Faces[f], point, direction, kOcclusionStart, distance)) {
                met = true;
                break;
            }
        }
        if (!met)
            open++;
    }
    return static_cast<float>(open) / kOcclusionDirections;
}

void OccludeAmbient(LightMap& map, const LightScene& scene, int f, long long& rays)
{
    float distance = scene.Settings->Extras.OcclusionDistance;
    std::vector<int> near = FacesNear(scene, scene.Faces[f], distance + 2.0f);
    if (near.empty())
        return;
    for (Lixel& lixel : map.Lixels) {
        if (lixel.Coverage == Outside)
            continue;
        float share = OpenShare(scene, near, lixel.Position, lixel.Normal, distance, rays);
        // An open lixel keeps its ambient light exactly.
        if (share < 1.0f)
            lixel.Color = lixel.Color * share;
    }
}
