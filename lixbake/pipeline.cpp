#include "pipeline.h"

#include <cstdio>

#include "bspload.h"
#include "faces.h"
#include "texsys.h"

namespace {

// Room in the companion's index table: one record per texture, up to four
// maps per face, and slack for faces made by splitting.
int ExpectedBinaryRecords(const World& world)
{
    return world.NumTextures + 4 * world.NumFaces + 1000;
}

}  // namespace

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
    BuildTextureSystems(world);
    TriangleUvBounds(world);
    MergeFaces(world);
    GroupDimmers(world);
    TR_BinaryTable* handle = nullptr;
    OpenBinaryTable(outName, &handle, ExpectedBinaryRecords(world));
    LightWorld(world, handle);
    BuildWorldNodes(world);
    return handle;
}

void LoadBspFile(const char* inName, const char* outName, const RunSettings& settings)
{
    World world;
    ApplySettings(world, settings);
    TR_Entity* kept = LoadBspEntities(world, inName);
    TR_BinaryTable* handle = ProcessWorld(world, outName);
    WriteLitWorld(world, outName, kept, handle);
    ReleaseWorld(world);
}
