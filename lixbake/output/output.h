// The lit world output: the TN3 table file with the kept input entities and
// the "bsp-faces-light" entity, in the normal form or in the MEAT form.
// Writing drops degenerate faces, numbers the others in BSP order, cuts
// empty subtrees from the tree and collects the faces of each poly entity
// and the dimmer maps of each dimmer.
#pragma once

#include <vector>

#include "tablelib.h"
#include "world.h"

// Per poly entity, the faces the numbering walk met, newest first.
using PolyEntityFaces = std::vector<IntList>;

// The first output face of a poly entity and their number.
struct PolyEntityRange {
    int start_face = 0;
    int num_face = 0;
};

// Writes the TN3 file outName: the kept entities (kept is their list head)
// and the lit world after them. Closes the binary companion file (handle)
// and puts its index table first in the lit world; packs the light textures
// in MEAT mode.
void WriteLitWorld(World& world, const char* outName, TR_Entity* kept, TR_BinaryTable* handle);

// 1 when face has fewer than 3 vertices or an edge of its WVerts loop runs
// along its plane's normal (or has no length); counts it in NumBadFaces.
int IsBadFace(World& world, const Face& face);
// The test of IsBadFace alone, without the count.
bool IsDegenerateFace(const World& world, const Face& face);

// Numbers the faces of node's subtree from next on, in BSP order: each
// node's front, agree, disagree and back faces (the faces a split face was
// cut into instead of it), then its positive and negative subtrees. Sets the
// node's output face ranges, cuts children whose subtrees kept no face, and
// puts the faces of poly entities on their lists instead of numbering them.
void NumberFaces(World& world, int node, int& next, PolyEntityFaces& polyFaces);

// Numbers the poly entities' faces after the world faces, entity by entity
// in list order; returns each entity's range (0 and 0 when it has none).
std::vector<PolyEntityRange> NumberPolyEntityFaces(World& world, const PolyEntityFaces& polyFaces,
                                                   int& next);
