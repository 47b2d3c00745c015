// Worlds built in memory for the tests of world nodes, packing and output:
// faces given as vertex loops, world nodes placed directly, light samples
// and dimmer samples handed to faces as the lighting pass leaves them.
#pragma once

#include <utility>
#include <vector>

#include "lightmap.h"
#include "world.h"

// Appends a face with the vertex loop verts on plane (facing along it) and
// the texture system; returns its index.
int AddLoopFace(World& world, const std::vector<int>& verts, int plane, int textureSystem = 1);
// Appends vertices at the points (tu, tv zero) and a face over them.
int AddFaceAt(World& world, const std::vector<Vec3>& points, int plane, int textureSystem = 1);
// Places a world node at (x, y, z) on the planes, without welding.
int AddBareNode(World& world, float x, float y, float z, const std::vector<int>& planes);
// Sorts the node order and builds the edge grid of the placed nodes.
struct EdgeGrid;
void FinishBareNodes(World& world, EdgeGrid& grid);

// The face's map in the World's store, made when the face has none.
LightMap& GiveMap(World& world, int face);
// Gives the face these static light samples.
void GiveSamples(World& world, int face, const SmallLixelArray& samples);
// Gives the face dimmer maps: (dimmer, samples) newest first, with bins
// 100 + dimmer.
void GiveDimmerSamples(World& world, int face,
                       const std::vector<std::pair<int, SmallLixelArray>>& maps);
// Adds n dimmers named dim_0, dim_1, ...
void AddDimmers(World& world, int n);
// A sample at p of colour c.
SmallLixel Sample(const Vec3& p, const Vec3& c);

// A list as a vector, in list order.
std::vector<int> ToVector(const IntList& list);
