// The world-nodes phase: welding the vertices into world nodes, inserting
// the nodes that lie on a face's edges into its loop and colouring every
// face vertex from the face's light samples.
#pragma once

#include "world.h"

// The whole phase: nodes, wvert and wv1..wv3, the faces' WVerts with
// inserted nodes, the node lists and the vertex and dimmer colours. Prints
// "%d World Nodes\n" and "%d verts added to faces\n".
void BuildWorldNodes(World& world);
