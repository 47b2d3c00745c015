// Writing the level as a BSP table file: the "bsp" entity with its tables,
// then the queued entities in file order.
#pragma once

#include "bsplevel.h"

// Writes level to path; a file that cannot be created ends the program.
void WriteBspFile(const BspLevel& level, const char* path);
