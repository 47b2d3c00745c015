// Light-texture packing of MEAT mode: every face's colour map gets a place
// in one of a series of square light textures, largest maps first, and every
// triangle gets the light-texture coordinates of its corners.
#pragma once

#include <vector>

#include "world.h"

// Lixels along each side of a light texture.
constexpr int kLightTextureSize = 256;

// Packs every candidate face's map (lightmapvalue not 0) into light
// textures, sets LightTexture, LtU, LtV, Placed of every face's map,
// NumLightTextures and the triangles' LightTextureCoords, and prints the
// packing statistics.
void PackLightTextures(World& world);

// The skyline of the light texture being filled: per row, the lixels taken
// from its left edge.
struct LightTextureRows {
    int nUsed[kLightTextureSize] = {};
};

// The column and row where a map of u x v lixels fits with the least depth
// (the first row on ties), or false when it does not fit.
bool FindLightTexturePlace(const LightTextureRows& rows, int u, int v, int& column, int& row);
// Takes the u x v lixels at column, row.
void TakeLightTexturePlace(LightTextureRows& rows, int u, int v, int column, int row);

// Sets the light-texture coordinates of every triangle from its face's map.
void SetLightTextureCoords(World& world);
