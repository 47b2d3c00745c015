#include "pipeline.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>

#include "bspload.h"
#include "faces.h"
#include "lightmap.h"
#include "texsys.h"
#include "workpool.h"

namespace {

// Room in the companion's index table: one record per texture, up to four
// maps per face, and slack for faces made by splitting.
int ExpectedBinaryRecords(const World& world)
{
    return world.NumTextures + 4 * world.NumFaces + 1000;
}

}  // namespace

void WriteLitWorldReleasingSamples(World& world, const char* outName, TR_Entity* kept,
                                   TR_BinaryTable* handle)
{
    std::shared_ptr<LightMapStore> store = world.LightMaps;
    // The samples and lists are many small blocks allocated on every
    // thread; freeing them is a long serial walk that the output need not
    // wait for. The output reads none of them, and writes no field they are.
    if (world.Threads <= 1) {
        WriteLitWorld(world, outName, kept, handle);
        if (store)
            ReleaseLightSamples(*store);
        ReleaseLightingLists(world);
        return;
    }
    // Two helpers when there are threads for them, each taking the next
    // part; the parts touch disjoint blocks.
    std::atomic<int> next{0};
    auto release = [&] {
        for (int part; (part = next++) < 2;) {
            if (part == 0 && store)
                ReleaseLightSamples(*store);
            else if (part == 1)
                ReleaseLightingLists(world);
        }
    };
    RunWithHelpers(std::min(world.Threads - 1, 2), release,
                   [&] { WriteLitWorld(world, outName, kept, handle); });
}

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
    WriteLitWorldReleasingSamples(world, outName, kept, handle);
    ReleaseWorld(world);
}
