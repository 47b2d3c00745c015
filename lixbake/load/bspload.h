// Reading the BSP table file into the World: the "bsp" entity's tables, the
// light entities, the entities handed on unchanged to the output, and the
// checks that every index of the input lies inside its array.
#pragma once

#include "tablelib.h"
#include "world.h"

// Reads the file, builds the World from its "bsp" entity and lights, and
// checks the loaded records. Returns the head of the list of entities that
// are kept, in file order, for the output. Ends the program when the file
// cannot be read or is of another version.
TR_Entity* LoadBspEntities(World& world, const char* inName);

// Fills the World from the "bsp" entity's keys and tables.
void BuildWorld(World& world, TR_Entity* entity);

// Fills a cleared light from a light entity; isOmni is 1 for a point light.
// A spot light missing its direction or cone angles becomes a point light.
// A light holding a number that is not finite ends the program, and so does
// one that stays a spot light with a zero direction, or with an aspect and a
// zero normal or a normal along the direction.
void ReadLight(Light& light, TR_Entity* entity, int isOmni);

// Checks the loaded records: "NumPolyEntities" against the triangles and
// the otherEntities of the file besides "bsp", every float finite, every
// index inside its array, no triangle in two node ranges, and that the
// nodes below node 0 form a tree. A fault prints one line naming the
// table, row and column and ends the program.
void CheckWorld(const World& world, int otherEntities);
