// The light the engine would show: a face's static map plus the maps of the
// dimmers switched on, each in its dimmer's hue; and the share of lixels
// that reached lixbake's clamp.
#pragma once

#include <cstdint>
#include <vector>

#include "level.h"

// Light bytes at or above this were clamped by lixbake (or would have been).
constexpr float kSaturatedLight = 240.0f;

// One flag per dimmer of the level.
using DimmerSwitches = std::vector<bool>;

// A face's light, ready to draw: width x height lixels of r g b bytes.
struct ShownMap {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
};

// The shown map of every face (width 0 for faces without a map).
std::vector<ShownMap> ComposeMaps(const LitLevel& level, const DimmerSwitches& on);

// The static map of every face alone.
std::vector<ShownMap> StaticMaps(const LitLevel& level);

uint8_t ShownByte(float light);

struct SaturationCount {
    long lixels = 0;    // lixels of every static light map
    long saturated = 0; // those at the clamp in some component
};
SaturationCount CountSaturated(const LitLevel& level);
