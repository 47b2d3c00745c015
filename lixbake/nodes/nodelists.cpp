#include "nodelists.h"

bool TakesVertexColors(const Face& face)
{
    return face.SubFaces.empty();
}

bool ListHas(const IntList& list, int value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

void PushUnique(IntList& list, int value)
{
    if (!ListHas(list, value))
        ListPush(list, value);
}

// Every face's WVerts loop, face by face.
FlatLists FlattenLoops(const World& world)
{
    return FlattenLists(world.NumFaces, world.Threads,
                        [&](int f) -> const IntList& { return world.Faces[f].WVerts; });
}

void MapFaceLoops(World& world)
{
    // Each face's loop is its own: its vertex loop mapped through wvert,
    // also laid out flat for the node lists, which are filled after, each
    // in face order.
    FlatLists loops = FlattenLists(world.NumFaces, world.Threads,
                                   [&](int f) -> const IntList& { return world.Faces[f].Verts; });
    ParallelFor(world.NumFaces, world.Threads, [&](int f, int) {
        int* first = loops.Values.data() + loops.First[f];
        int* last = loops.Values.data() + loops.First[f + 1];
        for (auto it = first; it != last; ++it)
            *it = world.Verts[*it].wvert;
        world.Faces[f].WVerts.assign(first, last);
    });
    VisitNodeFacesInOrder(world, loops, [&](int w, int i) {
        const Face& face = world.Faces[i];
        WorldNode& node = world.WorldNodes[w];
        if (TakesVertexColors(face))
            ListPush(node.Faces, i);
        PushUnique(node.TextureSystems, face.texture_system);
        PushUnique(node.Planes, face.plane);
    });
}
