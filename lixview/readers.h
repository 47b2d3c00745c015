// The two inputs lixview reads, each into a LitLevel. A file that is short,
// inconsistent or not of its kind ends the program with one line
// (ViewFail).
#pragma once

#include <string>

#include "level.h"

// The OBM binary map the engine loads.
LitLevel ReadObmLevel(const std::string& path);

// A TN3 lit world with its TB3 companion, in either form lixbake writes:
// byte light maps with dimmer maps, or (MEAT mode) colour maps placed in
// light textures, shown through the multiplier lixbake would have applied.
LitLevel ReadTn3Level(const std::string& path, double meatMultiplier);

// Whichever of the two the name's extension says (".obm", else TN3).
LitLevel ReadLevel(const std::string& path, double meatMultiplier);

// Light-map coordinates of a world point on a face whose map starts at
// origin and runs along the unit vectors m and n, one lixel every 16 units.
void LixelCoordinates(ViewVec point, ViewVec origin, ViewVec m, ViewVec n, double* lu, double* lv);
// The level's camera from a camera entity's origin and "normal", which
// holds the camera's +x axis (its right hand): a level camera looks along
// world up x right, straight ahead.
ViewCamera CameraFromRightAxis(ViewVec origin, ViewVec right);
// The hue of each dimmer from the vertex colours its maps gave the faces.
void SetDimmerTints(LitLevel& level, const std::vector<std::vector<ViewLight>>& colorsByDimmer);
