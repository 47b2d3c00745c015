// World nodes and vertex insertion on a generated level: eight floors of
// 80 x 80 cells of 64 units, each cell one square face or, at random, four
// squares of 32, every face with its own four vertices as the BSP compiler
// writes them (about 512,000 vertices). Where a cut cell meets a whole one
// the whole one's edge gets the middle node inserted; every face carries a
// light sample every 16 units. Runs the steps on one thread and on every
// processor, prints the time of each step both ways, and checks that both
// runs made the same nodes, loops and colours.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include "lightmap.h"
#include "world.h"
#include "edgenodes.h"
#include "nodelists.h"
#include "vertexcolors.h"
#include "weld.h"

namespace {

constexpr int kFloors = 8;
constexpr int kCells = 80; // per side
constexpr float kCellSize = 64.0f;
constexpr float kFloorGap = 256.0f;

void AddSquare(World& world, int plane, float x, float y, float z, float size)
{
    const float corners[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    std::vector<int> loop;
    for (const auto& c : corners) {
        Vertex v;
        v.x = x + c[0] * size;
        v.y = y + c[1] * size;
        v.z = z;
        v.tu = v.x / 64;
        v.tv = v.y / 64;
        loop.push_back(AppendVertex(world, v));
    }
    Face face;
    face.plane = plane;
    face.normal_agree = 1;
    face.texture_system = 1 + plane;
    face.lightmapvalue = 1;
    face.nverts = 4;
    face.Verts.assign(loop.begin(), loop.end());
    AppendFace(world, face);
}

// Samples every 16 units over the face's square, as a lit map leaves them.
void GiveFaceSamples(World& world, Face& face)
{
    constexpr float kSpacing = 16.0f;
    std::vector<int> loop(face.Verts.begin(), face.Verts.end());
    const Vertex& low = world.Verts[loop[0]];
    const Vertex& high = world.Verts[loop[2]];
    LightMap map;
    for (float x = low.x; x <= high.x; x += kSpacing)
        for (float y = low.y; y <= high.y; y += kSpacing) {
            SmallLixel sample;
            sample.Position = Vec3(x, y, low.z);
            sample.Color = Vec3(x / 8192, y / 8192, 0.1);
            map.SmallLixels.push_back(sample);
        }
    map.NumSmallLixels = int(map.SmallLixels.size());
    face.Map = AddLightMap(*world.LightMaps, std::move(map));
}

World BuildLevel()
{
    World world;
    std::mt19937 random(2024);
    for (int f = 0; f < kFloors; f++) {
        Plane plane;
        plane.nz = 1;
        plane.nDotp = f * kFloorGap;
        world.Planes.push_back(plane);
        int p = world.NumPlanes++;
        for (int i = 0; i < kCells; i++)
            for (int j = 0; j < kCells; j++) {
                float x = i * kCellSize, y = j * kCellSize, z = f * kFloorGap;
                if (random() % 2) {
                    AddSquare(world, p, x, y, z, kCellSize);
                    continue;
                }
                float h = kCellSize / 2;
                for (int q = 0; q < 4; q++)
                    AddSquare(world, p, x + (q / 2) * h, y + (q % 2) * h, z, h);
            }
    }
    world.LightMaps = std::make_shared<LightMapStore>();
    for (int f = 0; f < world.NumFaces; f++)
        GiveFaceSamples(world, world.Faces[f]);
    return world;
}

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The times of the steps on one run, and a digest of what they made.
struct Run {
    double welding = 0, loops = 0, grid = 0, insertion = 0, preparing = 0, colouring = 0;
    int nodes = 0, added = 0;
    uint64_t digest = 0;
};

void Mix(uint64_t& digest, uint64_t value)
{
    digest = (digest ^ value) * 0x100000001b3ULL;
}

Run RunSteps(int threads)
{
    World world = BuildLevel();
    world.Threads = WorkerContext(threads);
    Run run;
    auto step = std::chrono::steady_clock::now();
    WeldVertices(world);
    run.welding = Seconds(step);
    step = std::chrono::steady_clock::now();
    MapFaceLoops(world);
    run.loops = Seconds(step);
    step = std::chrono::steady_clock::now();
    EdgeGrid edges;
    BuildEdgeGrid(world, edges);
    run.grid = Seconds(step);
    step = std::chrono::steady_clock::now();
    run.added = InsertEdgeNodes(world, edges);
    run.insertion = Seconds(step);
    step = std::chrono::steady_clock::now();
    PrepareFaceColors(world);
    run.preparing = Seconds(step);
    step = std::chrono::steady_clock::now();
    ColorFaceVertices(world);
    run.colouring = Seconds(step);
    run.nodes = world.nWorldNodes;
    uint64_t digest = 0xcbf29ce484222325ULL;
    for (int v = 0; v < world.NumVerts; v++)
        Mix(digest, uint64_t(world.Verts[v].wvert));
    for (int f = 0; f < world.NumFaces; f++) {
        for (int w : world.Faces[f].WVerts)
            Mix(digest, uint64_t(w));
        for (unsigned char c : world.Faces[f].VertexColors)
            Mix(digest, c);
    }
    run.digest = digest;
    return run;
}

} // namespace

int main()
{
    int all = std::max(1u, std::thread::hardware_concurrency());
    {
        World world = BuildLevel();
        std::printf("%d vertices, %d faces\n", world.NumVerts, world.NumFaces);
    }
    Run one = RunSteps(1), many = RunSteps(all);
    std::printf("%d world nodes, %d verts added to faces\n", one.nodes, one.added);
    std::printf("%-16s %9s %9s\n", "step", "1 thread", "threads");
    auto row = [&](const char* name, double a, double b) {
        std::printf("%-16s %8.4fs %8.4fs (%d)\n", name, a, b, all);
    };
    row("welding", one.welding, many.welding);
    row("face loops", one.loops, many.loops);
    row("edge grid", one.grid, many.grid);
    row("insertion", one.insertion, many.insertion);
    row("colours ready", one.preparing, many.preparing);
    row("colouring", one.colouring, many.colouring);
    double a = one.welding + one.loops + one.grid + one.insertion + one.preparing + one.colouring;
    double b =
        many.welding + many.loops + many.grid + many.insertion + many.preparing + many.colouring;
    row("all steps", a, b);
    std::printf("speedup %.1f; results %s\n", a / b,
                one.digest == many.digest && one.nodes == many.nodes && one.added == many.added
                    ? "identical"
                    : "DIFFER");
    return one.digest == many.digest ? 0 : 1;
}
