/*
 * Turns a level's stored light into drawable bytes and measures how much static light reached the
 * clamp. ComposeMaps has Compose add up one face at a time in float, and ShownByte rounds the
 * sums; StaticMaps takes the same path with the dimmers off. Results keep the order of
 * level.faces, so maps[i] belongs to faces[i].
 */
#include "shade.h"

#include <algorithm>
#include <cmath>

uint8_t ShownByte(float light)
{
    // The clamp comes before the narrowing to a byte, so 300 gives 255 and not 44; 127.5 rounds to
    // 128.
    return uint8_t(std::clamp(std::lround(light), 0L, 255L));
}

namespace {

ShownMap EmptyLike(const ViewMap& map)
{
    ShownMap shown;
    shown.width = map.width;
    shown.height = map.height;
    shown.rgb.assign(size_t(map.width) * map.height * 3, 0);
    return shown;
}

ShownMap Compose(const LitLevel& level, const ViewFace& face, const DimmerSwitches& on,
                 bool withStatic)
{
    ShownMap shown = EmptyLike(face.map);
    size_t count = face.map.lixels.size();
    std::vector<ViewLight> light(count);
    if (withStatic)
        light = face.map.lixels;
    for (const ViewDimmerMap& d : face.dimmerMaps) {
        // A negative dimmer becomes a huge size_t and is passed over, as is one past the end of
        // the switches.
        if (size_t(d.dimmer) >= on.size() || !on[d.dimmer])
            continue;
        const ViewLight& tint = level.dimmers[d.dimmer].tint;
        for (size_t k = 0; k < count && k < d.bytes.size(); k++) {
            // Sums stay unclamped until the end: 200 static plus byte 100 at tint 0.5 gives 250.
            light[k].r += d.bytes[k] * tint.r;
            light[k].g += d.bytes[k] * tint.g;
            light[k].b += d.bytes[k] * tint.b;
        }
    }
    for (size_t k = 0; k < count; k++) {
        shown.rgb[3 * k] = ShownByte(light[k].r);
        shown.rgb[3 * k + 1] = ShownByte(light[k].g);
        shown.rgb[3 * k + 2] = ShownByte(light[k].b);
    }
    return shown;
}

} // namespace

std::vector<ShownMap> ComposeMaps(const LitLevel& level, const DimmerSwitches& on)
{
    std::vector<ShownMap> maps;
    maps.reserve(level.faces.size());
    for (const ViewFace& face : level.faces)
        maps.push_back(Compose(level, face, on, true));
    return maps;
}

std::vector<ShownMap> StaticMaps(const LitLevel& level)
{
    return ComposeMaps(level, DimmerSwitches(level.dimmers.size(), false));
}

SaturationCount CountSaturated(const LitLevel& level)
{
    SaturationCount count;
    for (const ViewFace& face : level.faces)
        for (const ViewLight& l : face.map.lixels) {
            count.lixels++;
            // The strongest component decides, so (240, 10, 10) counts once.
            if (std::max({l.r, l.g, l.b}) >= kSaturatedLight)
                count.saturated++;
        }
    return count;
}
