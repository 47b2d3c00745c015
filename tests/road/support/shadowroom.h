// The world of the shadow test: a floor, a crate floating above it and one
// omni light beside it.
#pragma once

#include "tn1world.h"

#include <string>

// The floor lies at z = 0 and faces up; its triangles are cut along the
// lines of the crate's sides, so no plane of the crate crosses a floor
// triangle and the floor compiles to the same triangles with or without it.
constexpr double SHADOW_FLOOR_XS[] = {0, 128, 192, 512};
constexpr double SHADOW_FLOOR_YS[] = {0, 96, 160, 256};
constexpr AxisBox SHADOW_CRATE = {{128, 96, 32}, {192, 160, 96}};
constexpr V3 SHADOW_LIGHT = {0, 128, 192};
// Dim enough that a lit floor lixel stays below the brightest byte.
constexpr double SHADOW_LIGHT_INTENSITY = 0.25;
constexpr double SHADOW_FLOOR_AMBIENT = 0.02;

// Writes the world to `path`, with or without the crate.
void WriteShadowWorld(const std::string& path, bool withCrate);
