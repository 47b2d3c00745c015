#include "occlusion.h"

#include <cmath>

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

float OpenShare(const LightScene& scene, const Vec3& point, const Vec3& normal, int plane,
                float distance, long long& rays)
{
    Vec3 tangent, bitangent;
    TangentFrame(normal, tangent, bitangent);
    const BoxTree& tree = scene.Extras->Rays.Tree;
    int open = 0;
    for (int i = 0; i < kOcclusionDirections; i++) {
        Vec3 direction = HemisphereDirection(i, tangent, bitangent, normal);
        rays++;
        bool met = VisitAlongRay(tree, point, direction, distance, [&](int f) {
            const SceneFace& face = scene.Faces[f];
            return face.plane != plane &&
                   RayMeetsFront(face, point, direction, kOcclusionStart, distance);
        });
        if (!met)
            open++;
    }
    return static_cast<float>(open) / kOcclusionDirections;
}

void OccludeAmbient(LightMap& map, const LightScene& scene, int f, long long& rays)
{
    float distance = scene.Extras->Settings.OcclusionDistance;
    int plane = scene.Faces[f].plane;
    for (Lixel& lixel : map.Lixels) {
        if (lixel.Coverage == Outside)
            continue;
        float share = OpenShare(scene, lixel.Position, lixel.Normal, plane, distance, rays);
        // An open lixel keeps its ambient light exactly.
        if (share < 1.0f)
            lixel.Color = lixel.Color * share;
    }
}
