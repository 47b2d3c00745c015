#include "sun.h"

#include <algorithm>
#include <cmath>

#include "extralight.h"
#include "shadow.h"

namespace {

// A sun's shadow ray runs across the whole level.
constexpr float kSunDistance = HUGE_VALF;

// True when sun shines on the front of face, not edge-on.
bool SunFaces(const Light& sun, const SceneFace& face)
{
    return Dot(face.Normal, sun.direction * -1.0) >= EPS_DOT;
}

// Adds one sun's light to the lixels of map; true when one received light.
bool LightSun(LightMap& map, const LightScene& scene, const Light& sun, const SceneFace& face,
              CollapsedEdges& collapsed, long long& rays)
{
    Vec3 toSun = sun.direction * -1.0;
    // A face the sun shines on edge-on or from behind gets nothing.
    if (!SunFaces(sun, face))
        return false;
    const LevelRays& level = scene.Extras->Rays;
    bool lit = false;
    for (Lixel& lixel : map.Lixels) {
        if (lixel.Coverage == Outside)
            continue;
        double cosA = Dot(lixel.Normal, toSun);
        if (cosA <= 0)
            continue;
        if (face.rcv_shadows != 0) {
            rays++;
            if (LevelRayBlocked(level, scene, lixel.Position, toSun, kSunDistance, face.plane,
                                face.plane, collapsed))
                continue;
        }
        lixel.Color = lixel.Color + sun.color * (double(sun.intensity) * cosA);
        lit = true;
    }
    return lit;
}

} // namespace

bool LightSuns(LightMap& map, const LightScene& scene, int f, int group, CollapsedEdges& collapsed,
               long long& rays)
{
    bool lit = false;
    for (int s : scene.Extras->Suns) {
        const Light& sun = scene.Lights[s];
        if (sun.Dimmer == group && LightSun(map, scene, sun, scene.Faces[f], collapsed, rays))
            lit = true;
    }
    return lit;
}

std::vector<int> SunGroupsFacing(const LightScene& scene, const SceneFace& face)
{
    std::vector<int> groups;
    for (int s : scene.Extras->Suns) {
        const Light& sun = scene.Lights[s];
        if (SunFaces(sun, face))
            groups.push_back(sun.Dimmer);
    }
    std::sort(groups.begin(), groups.end());
    groups.erase(std::unique(groups.begin(), groups.end()), groups.end());
    return groups;
}
