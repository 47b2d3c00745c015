/*
 * Copies a sun's direction and a light's radius from entity keys into a Light, storing each only
 * after its checks pass.
 */
#include "lightkeys.h"

#include <cmath>

#include "lixassert.h"

void ReadSunKeys(Light& light, TR_Entity* entity)
{
    float value[3] = {0, 0, 0};
    int found = TR_GetEntityKeyValueVector(entity, "direction", value);
    Vec3 direction(value[0], value[1], value[2]);
    float length = direction.Len();
    // A NaN or infinite component makes the length non-finite, so testing the length covers all
    // three; 0 0 -2 passes and is stored as 0 0 -1.
    if (!found || !std::isfinite(length) || length == 0.0f)
        LixFatal("ReadLight: sun light has %s \"direction\".\n", found ? "an unusable" : "no");
    light.IsSun = 1;
    light.IsOmni = 1;
    light.direction = direction / length;
    light.origin = Vec3();
}

void ReadLightRadius(Light& light, TR_Entity* entity)
{
    float radius = 0;
    // Without the key the field keeps its value, so a radius of 0 relies on the light arriving
    // cleared.
    if (!TR_GetEntityKeyValueFloat(entity, "radius", &radius))
        return;
    if (!std::isfinite(radius) || radius < 0)
        LixFatal("ReadLight: light at %g %g %g has a negative or non-finite \"radius\".\n",
                 double(light.origin.x()), double(light.origin.y()), double(light.origin.z()));
    light.radius = radius;
}
