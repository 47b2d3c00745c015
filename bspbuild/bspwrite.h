// Writing the level as a BSP table file: the "bsp" entity with its tables,
// then the queued entities in file order.
#pragma once

#include "bsplevel.h"
#include "pendingfile.h"

// Writes level into the pending output and puts it in place; a file that
// cannot be written or put in place ends the program.
void WriteBspFile(const BspLevel& level, PendingFile& output);
