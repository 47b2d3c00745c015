// Worlds built in code for the lighting tests: planes, texture systems,
// faces from corner loops, lights, and single lixels to light.
#pragma once

#include <vector>

#include "lightmap.h"
#include "world.h"

// Appends a plane n.p = d; returns its index.
int AddTestPlane(World& world, const Vec3& n, float d);

// Appends a texture system on plane with gradients M, N and origin point P
// (u = M.(X - P), v = N.(X - P)); system 0, the bad system of texture 0,
// is made first when missing. Returns its index.
int AddTestSystem(World& world, int plane, const Vec3& M, const Vec3& N, const Vec3& P,
                  const Vec3& ambient = Vec3());

// The standard mapping of a plane seen along an axis: one texture unit per
// 64 world units along the first two axes that are not the normal's.
int AddStandardSystem(World& world, int plane, const Vec3& ambient = Vec3());

// Appends a face whose loop is corners (in order), each a new vertex with
// the given normal (the plane's when zero) and texture coordinates from the
// face's texture system; sets the face's texture bounds from them.
// Shadow flags default to casting and receiving.
int AddTestFace(World& world, const std::vector<Vec3>& corners, int plane, int normalAgree,
                int system, const Vec3& vertexNormal = Vec3());

// A point light and a spot light (cone angles in degrees, converted to the
// cosines of their halves as the loader does).
Light TestOmni(const Vec3& origin, const Vec3& color, float intensity, float nearRange,
               float farRange);
Light TestSpot(const Vec3& origin, const Vec3& direction, const Vec3& color, float intensity,
               float nearRange, float farRange, float hotspotDegrees, float falloffDegrees);

// A map of a single Inside lixel at position with normal.
LightMap SingleLixelMap(const Vec3& position, const Vec3& normal);
