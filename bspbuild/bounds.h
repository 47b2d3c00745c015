// Bounding boxes and spheres of the BSP nodes. Each encloses every corner of
// the node's subtree as the BSP file holds it, so the light compiler may cull
// a whole subtree by its sphere.
#pragma once

#include "bsplevel.h"

// Fills bbMin, bbMax, bsCenter and bsRadius of every node from the
// triangles of its subtree range.
void ComputeNodeBounds(BspLevel& level);
