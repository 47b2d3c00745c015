#include "pipeline.h"

#include <cstdio>

#include "bspload.h"
#include "faces.h"
#include "light.h"
#include "maplimits.h"
#include "output.h"
#include "oversampling.h"
#include "phasetimer.h"
#include "texsys.h"
#include "worldnodes.h"

namespace {

// Room in the companion's index table: one record per texture, up to four
// maps per face, and slack for faces made by splitting.
int ExpectedBinaryRecords(const World& world)
{
    return world.NumTextures + 4 * world.NumFaces + 1000;
}

} // namespace

void PrintWorldStatistics(const World& world)
{
    std::printf("%d Textures\n", world.NumTextures);
    std::printf("%d Vertices\n", world.NumVerts);
    std::printf("%d Planes\n", world.NumPlanes);
    std::printf("%d Triangles\n", world.NumTriangles);
    std::printf("%d Bsp Nodes\n", world.NumBspNodes);
    std::printf("%d Lights\n\n", world.NumLights);
}

TR_BinaryTable* ProcessWorld(World& world, const char* outName)
{
    PrintWorldStatistics(world);
    WarnMapFormatCount("planes", world.NumPlanes);
    WarnMapFormatCount("BSP nodes", world.NumBspNodes);
    PhaseMark("statistics");
    BuildTextureSystems(world);
    WarnMapFormatCount("texture systems", world.NumTextureSystems);
    TriangleUvBounds(world);
    PhaseMark("texture systems");
    MergeFaces(world);
    WarnMapFormatCount("faces", world.NumFaces);
    PhaseMark("faces merged");
    GroupDimmers(world);
    // Before the companion is begun, so that a refused value leaves no file.
    CheckOversampling(world);
    TR_BinaryTable* handle = nullptr;
    TR_OpenBinaryTablePending(outName, &handle, ExpectedBinaryRecords(world));
    LightWorld(world, handle);
    PhaseMark("light statistics");
    BuildWorldNodes(world);
    WarnMapFormatCount("world vertices", world.nWorldNodes);
    PhaseMark("world nodes");
    return handle;
}

void LoadBspFile(const char* inName, const char* outName, const RunSettings& settings)
{
    // The run ends with the output, so the World is never freed: on a large
    // level it is hundreds of thousands of blocks, which the process's exit
    // gives back at once where freeing them one by one would only keep the
    // user waiting.
    World& world = *new World;
    ApplySettings(world, settings);
    PhaseMark("start");
    TR_Entity* kept = LoadBspEntities(world, inName);
    TR_BinaryTable* handle = ProcessWorld(world, outName);
    WriteLitWorld(world, outName, kept, handle);
}
