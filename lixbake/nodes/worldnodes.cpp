/*
 * Runs the node phase as one fixed sequence of steps on the shared World, starting with the weld
 * that gives every vertex the node index later steps read.
 */
#include "worldnodes.h"

#include <cstdio>

#include "blocks.h"
#include "edgenodes.h"
#include "nodelists.h"
#include "phasetimer.h"
#include "vertexcolors.h"
#include "weld.h"

void BuildWorldNodes(World& world)
{
    WeldVertices(world);
    PhaseMark("vertices welded");
    std::printf("%d World Nodes\n", world.nWorldNodes);
    // Each pass writes only its own triangle and reads wvert values the weld has finished setting,
    // so triangles can be handled in any order.
    ForEachIndex(world.NumTriangles, world.Threads, [&](int t) {
        Triangle& tri = world.Triangles[t];
        tri.wv1 = world.Verts[tri.v1].wvert;
        tri.wv2 = world.Verts[tri.v2].wvert;
        tri.wv3 = world.Verts[tri.v3].wvert;
    });
    MapFaceLoops(world);
    PhaseMark("face loops mapped");
    EdgeGrid edges;
    BuildEdgeGrid(world, edges);
    PhaseMark("edge grid");
    std::printf("%d verts added to faces\n", InsertEdgeNodes(world, edges));
    PhaseMark("edge nodes inserted");
    PrepareFaceColors(world);
    PhaseMark("colours prepared");
    ColorFaceVertices(world);
    PhaseMark("vertices coloured");
}
