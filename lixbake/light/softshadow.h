// Soft shadows: a light with a radius is a disc facing the lixel, and the
// share of a fixed set of points on it that the shadow test finds
// unblocked scales the light the lixel gets, which gives shadow edges a
// penumbra as wide as the geometry makes it.
#pragma once

#include <vector>

#include "lightmap.h"

struct LightScene;
struct CollapsedEdges;

// Points of the disc each lixel casts a shadow ray to.
constexpr int kDiscPoints = 16;

// For each lixel of map that is not Outside and not Blocked (its ToLight
// and LightDistance set for light), the share of the light's disc seen
// past occluders (scene face indices) into visible, one per lixel; a lixel
// that sees none of it becomes Blocked. Counts the rays cast.
void CastSoftShadows(LightMap& map, const LightScene& scene, const Light& light,
                     const std::vector<int>& occluders, std::vector<float>& visible,
                     CollapsedEdges& collapsed, long long& rays);
