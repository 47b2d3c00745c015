// Reading a TN1 world table file into the level: world and poly entities
// become triangles, poly entities and every other entity are queued for
// the output in file order.
#pragma once

#include "bsplevel.h"

// Loads the TN1 world at path; any fault of the file ends the program with
// a line naming the entity and row.
void LoadTn1World(BspLevel& level, const char* path);
