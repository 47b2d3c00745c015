// A lit room for the end-to-end lighting tests: a floor with four walls, a
// floating box that shadows the floor, a point light, a spot light and a
// dimmer light, each with its range. Every face is one node of a chain, the
// floor first, so the floor is face 0 and the first records of the binary
// companion are its maps.
#pragma once

#include "bspfixture.h"

// The room's layout and lights, in world units.
namespace litroom {

constexpr float kSize = 256;   // floor 0..256 x 0..256
constexpr float kHeight = 128; // walls
constexpr float kBoxMin[3] = {112, 112, 40};
constexpr float kBoxSide = 32;
constexpr float kAmbient = 0.05f;

constexpr float kOmniOrigin[3] = {64, 128, 100};
constexpr float kOmniColor[3] = {0.2f, 0.15f, 0.1f};
constexpr float kOmniRange = 180;

constexpr float kSpotOrigin[3] = {208, 208, 100};
constexpr float kSpotColor[3] = {0.15f, 0.1f, 0.05f};
constexpr float kSpotRange = 500;
constexpr float kSpotCone = 40; // degrees, hotspot and falloff

constexpr float kDimmerOrigin[3] = {208, 64, 100};
constexpr float kDimmerColor[3] = {0.1f, 0.1f, 0.1f};
constexpr float kDimmerRange = 150;

constexpr int kFaces = 11;      // floor, four walls, six box faces
constexpr int kFloorLines = 18; // 256 / 16 + 2 lixels each way

} // namespace litroom

// Fills fixture with the room. withSliver adds, as the last node, a
// floating triangle with two corners at one point above the floor: an
// occluder with a collapsed edge.
void BuildLitRoom(BspFixture& fixture, bool withSliver = false);
