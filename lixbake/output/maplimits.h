// The OBM map that mapcook makes of the lit world numbers faces, world
// vertices, planes, BSP nodes and texture systems in 16-bit fields. A level
// with more of any of them lights and writes as ever; these warnings on
// standard error say as soon as a count is known to be past the limit.
#pragma once

#include "world.h"

// Records of one kind that a 16-bit index numbers: 0 .. 32767.
constexpr int kMapFormatMaxRecords = 32768;

// One warning line when count records of the kind `what` are more than the
// map format numbers; nothing otherwise.
void WarnMapFormatCount(const char* what, int count);

// At the output: warns on the faces written when splitting took them past
// the limit, which the count after merging (warned on then) did not reach.
void WarnSplitFaceCount(const World& world, int facesWritten);
