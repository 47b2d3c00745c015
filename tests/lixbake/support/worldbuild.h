// Small Worlds built directly in memory for unit tests of the phases.
#pragma once

#include "world.h"

// Appends a plane and returns its index.
int AddPlane(World& world, float nx, float ny, float nz, float nDotp);
// Appends a vertex at (x, y, z) with texture coordinates (tu, tv).
int AddVertexAt(World& world, float x, float y, float z, float tu, float tv);
// Appends a triangle with the given corners and plane, facing along it,
// with the attributes a loaded file gets by default.
int AddTriangleOn(World& world, int v1, int v2, int v3, int plane, int texture = 0);
// Gives the World n textures.
void SetTextures(World& world, int n);
