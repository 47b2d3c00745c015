// The glTF 2.0 binary (.glb) of a lit level: its triangles with their
// texture coordinates and, as a second set, their places on the light-map
// atlas pages; unlit materials that show the light maps (or the vertex
// colours of faces without one) as baked; a camera at the level's view.
// The root's extras name, for the viewer page, the static light of every
// page and each dimmer's light on it (grey, -1 where the dimmer lights
// nothing on the page) as images of their own.
#pragma once

#include <cstdint>
#include <vector>

#include "level.h"
#include "raster.h"
#include "shade.h"

// World units per glTF metre: a 64-unit tile is one metre.
constexpr double kUnitsPerMetre = 64.0;
// Atlas pages are at most this many lixels along each side.
constexpr int kAtlasPageSide = 2048;

std::vector<uint8_t> BuildGlb(const LitLevel& level, const DimmerSwitches& on,
                              const ViewPoint& view);
