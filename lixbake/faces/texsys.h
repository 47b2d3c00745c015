// Texture systems: the texture mapping of each triangle's plane, shared by
// the triangles with the same mapping, classified against the standard
// scale, offset and orientations; and the texture-space bounds of every
// triangle.
#pragma once

#include "world.h"

// Number of standard orientations (U and V along signed axes).
constexpr int kNumOrientations = 24;

// Gives every triangle its texture system, fills TextureSystems (system 0
// is the bad system of texture 0) and prints the statistics. A triangle's
// system is the first in array order with its mapping's texture that
// SameTextureSystem accepts, added when there is none; an index finds it
// without scanning them all, in near-linear time.
void BuildTextureSystems(World& world);

// The mapping of triangle t as a system, before it is numbered or
// classified: bad when its texture gradients are degenerate.
TextureSystem TriangleMapping(const World& world, const Triangle& t);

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
