// The reference that lixbake's indexed texture-system search is checked
// against: each triangle's mapping compared with every system found before
// it, in triangle order.
#pragma once

#include <vector>

#include "world.h"

// The systems as the plain scan finds them, before they are classified.
struct ScannedSystems {
    std::vector<TextureSystem> Systems; // system 0 is the bad system of texture 0
    std::vector<int> OfTriangle;        // each triangle's system
};

// For each triangle in order, the first system so far with its mapping's
// texture that SameTextureSystem accepts, or its mapping as a new system.
ScannedSystems ScanTextureSystems(const World& world);
