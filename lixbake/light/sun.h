// Sun lights: light along a direction from beyond the level, reaching every
// face that faces it, with the shadows of every face of the level between
// the lixel and the sun; no range and no attenuation.
#pragma once

#include <vector>

#include "lightmap.h"

struct LightScene;
struct SceneFace;
struct CollapsedEdges;

// The dimmer groups (-1: the static lights) of the scene's suns that face
// face, in increasing order, each once.
std::vector<int> SunGroupsFacing(const LightScene& scene, const SceneFace& face);

// Adds the light of the suns of group (-1: the static lights) to map, a
// map of face f; true when a lixel received light. Counts the shadow rays.
bool LightSuns(LightMap& map, const LightScene& scene, int f, int group, CollapsedEdges& collapsed,
               long long& rays);
