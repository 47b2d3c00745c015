// The lit room: a small level holding one of everything the converter
// reads (two textures, one of them named with a space, a good and a bad
// texture system, floor, ceiling, wall and triangle faces, dimmer maps,
// a poly entity, actors sharing key-value pairs), with known values.
#pragma once

#include "tn3fixture.h"

LitLevel MakeLitRoom();

// The room's tables, ready to be edited or written.
Tn3Fixture LitRoomFixture();

// A byte pattern of `count` bytes starting at `first`, stepping by `step`.
std::vector<uint8_t> BytePattern(int count, int first, int step);
