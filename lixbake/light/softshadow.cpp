/*
 * Estimates how much of a disc-shaped light each lixel sees. CastSoftShadows presets the shares
 * and picks the lixels to test. For each, VisibleShare sends one ray per disc point through
 * ShadowRayBlocked and returns the unblocked fraction.
 */
#include "softshadow.h"

#include <cmath>

#include "occlusion.h"
#include "shadow.h"

namespace {

constexpr double kGoldenAngle = 2.39996322972865332;

// Point i of the fixed set on the unit disc: a spiral that covers the disc
// evenly.
void DiscPoint(int i, double& x, double& y)
{
    // The square root spreads the points evenly by area, and the half step keeps them off the
    // centre and rim: radius about 0.18 at i = 0, 0.98 at i = 15.
    double r = std::sqrt((i + 0.5) / kDiscPoints);
    x = r * std::cos(i * kGoldenAngle);
    y = r * std::sin(i * kGoldenAngle);
}

// The share of the disc's points that lixel sees past the occluders.
float VisibleShare(const Lixel& lixel, const LightScene& scene, const Light& light,
                   const std::vector<int>& occluders, CollapsedEdges& collapsed, long long& rays)
{
    Vec3 across, up;
    TangentFrame(lixel.ToLight, across, up);
    int seen = 0;
    for (int i = 0; i < kDiscPoints; i++) {
        double x, y;
        DiscPoint(i, x, y);
        Vec3 point = light.origin + across * (x * light.radius) + up * (y * light.radius);
        Vec3 toPoint = point - lixel.Position;
        float distance = toPoint.Len();
        toPoint = toPoint / distance;
        rays++;
        bool blocked = false;
        for (int o : occluders) {
            if (ShadowRayBlocked(scene.Faces[o], scene.Settings->CastBackShadows, lixel.Position,
                                 toPoint, distance, collapsed)) {
                blocked = true;
                // One blocker settles the ray; collapsed edges of later occluders are not recorded
                // for it.
                break;
            }
        }
        if (!blocked)
            seen++;
    }
    return static_cast<float>(seen) / kDiscPoints;
}

} // namespace

void CastSoftShadows(LightMap& map, const LightScene& scene, const Light& light,
                     const std::vector<int>& occluders, std::vector<float>& visible,
                     CollapsedEdges& collapsed, long long& rays)
{
    // Lixels skipped below keep the full share of 1, as does the whole map without occluders.
    visible.assign(map.Lixels.size(), 1.0f);
    if (occluders.empty())
        return;
    for (size_t i = 0; i < map.Lixels.size(); i++) {
        Lixel& lixel = map.Lixels[i];
        if (lixel.Coverage == Outside || lixel.Blocked)
            continue;
        visible[i] = VisibleShare(lixel, scene, light, occluders, collapsed, rays);
        if (visible[i] == 0.0f)
            lixel.Blocked = 1;
    }
}
