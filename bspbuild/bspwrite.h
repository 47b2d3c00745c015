// Writing the level as a BSP table file: the "bsp" entity with its tables,
// then the queued entities in file order.
#pragma once

#include "bsplevel.h"

// Writes level to path, beside it until complete; a file that cannot be
// written ends the program, leaving an earlier file at path as it was.
void WriteBspFile(const BspLevel& level, const char* path);
