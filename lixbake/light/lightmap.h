// The light map of a face and its samples: the grid laid out on the face,
// the lixels lit on it, the small lixels kept for the vertex colours, and
// the per-dimmer samples of a face. The World's LightMaps store holds one
// map per face once the lighting pass has visited it (Face::Map indexes it).
#pragma once

#include <vector>

#include "geomhelp.h"
#include "world.h"

// Coverage of a lixel: its grid point lies inside the face polygon, near it
// (lit at the nearest point of the polygon), or too far outside to be lit.
constexpr int Inside = 0;
constexpr int Near = 1;
constexpr int Outside = 2;

// One light sample of a face.
struct Lixel {
    int Coverage = Inside;
    int Blocked = 0;         // per light: the current light does not reach it
    Vec3 Position;           // where it is lit: its grid point moved onto the face
    Vec3 GridPosition;       // world position of the grid point itself
    Vec3 Normal;             // surface normal used for lighting
    Vec3 Color;              // accumulated light, r, g, b
    Vec3 ToLight;            // per light, within its range: unit vector to the light
    float LightDistance = 0; // per light: distance from Position to the light
    float U = 0, V = 0;      // texture coordinates of the grid point
};

// Position and colour of a lixel that is not Outside, kept for the vertex
// colours after the map's lixels are released.
struct SmallLixel {
    Vec3 Position;
    Vec3 Color;
};

using LixelArray = std::vector<Lixel>;
using SmallLixelArray = std::vector<SmallLixel>;

// A face's light map. Lixels are row-major with row = v and column = u:
// lixel (column k, row r) is element r * SamplesU + k.
struct LightMap {
    int Bad = 1;                    // 1 until the face has a lit light map
    float OriginU = 0, OriginV = 0; // texture coordinates of lixel (0, 0)
    Vec3 Origin;                    // world position of lixel (0, 0)
    int SamplesU = 0;               // lixels per row
    int SamplesV = 0;               // rows
    int NumSamples = 0;
    int LightBin = -1;                      // binary data entry of the byte map
    int MeatBin = -1;                       // binary data entry of the colour map (MEAT mode)
    int Placed = 0;                         // light-texture packing
    int Halvings = 0;                       // halvings of the grid by the MEAT reduction
    int LightTexture = 0, LtU = 0, LtV = 0; // place in a light texture
    LixelArray Lixels;                      // from layout until the map is stored
    int NumSmallLixels = 0;
    SmallLixelArray SmallLixels;
};

// The dimmer maps of a face while it is being lit and stored: Lixels[k]
// holds the light of dimmer Dimmer[k] alone, on the face's grid.
struct FaceDimmerLixels {
    std::vector<int> Dimmer;
    std::vector<LixelArray> Lixels;
};

// What the lighting pass leaves with the faces.
struct LightMapStore {
    std::vector<LightMap> Maps; // Face::Map indexes this
    // Parallel to Maps: per stored dimmer map of the face, in the order of
    // its Dimmers list (newest first), the small lixels of that map.
    std::vector<std::vector<SmallLixelArray>> DimmerSmallLixels;
};

// Adds a map to the store (with no dimmer small lixels); returns its index.
int AddLightMap(LightMapStore& store, LightMap&& map);

// The light map of face; a face the lighting pass has not visited has the
// map of an unlit face (Bad 1, no grid, no entries).
const LightMap& FaceLightMap(const World& world, const Face& face);
// The mutable map of a face the lighting pass has visited.
LightMap& FaceLightMap(World& world, const Face& face);
// The dimmer small lixels of face, one array per entry of its Dimmers.
const std::vector<SmallLixelArray>& FaceDimmerSmallLixels(const World& world, const Face& face);
