// Texture systems: the texture mapping of each triangle's plane, shared by
// the triangles with the same mapping, classified against the standard
// scale, offset and orientations; and the texture-space bounds of every
// triangle.
#pragma once

#include "world.h"

// Number of standard orientations (U and V along signed axes).
constexpr int NUM_ORIENTATIONS = 24;

// Gives every triangle its texture system, fills TextureSystems (system 0
// is the bad system of texture 0) and prints the statistics. With useIndex
// 0 the systems are found by the plain scan over all systems; both ways
// give the same result, the index in near-linear time.
void BuildTextureSystems(World& world, int useIndex = 1);

// The equality by which triangles share a system.
int SameTextureSystem(const TextureSystem& a, const TextureSystem& b);

// Sets orientation and matches_orientation of the system from its nearest
// standard orientation; returns matches_orientation.
int MatchOrientation(TextureSystem& system);

// Sets UvMin, UvMax and UvArea of every triangle; needs the systems' scales.
void TriangleUvBounds(World& world);

// Area in world units of the texture-space rectangle min..max of a good
// system; 0 for a bad one.
float TextureBoundsArea(const TextureSystem& system, const Vec3& uvMin, const Vec3& uvMax);
