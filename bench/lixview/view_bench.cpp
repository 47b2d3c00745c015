// Times lixview's steps on the bench level (over 200,000 triangles, read
// from its TN3: the map format's int16 fields cannot hold it): reading the
// lit world, rendering the 1920 x 1080 view, rendering the plan, building
// the .glb. lixview runs on one thread; pin the run to one core to time it
// as one, e.g.
//
//   taskset -c 0 build/bench/lixview_view_bench [dir]
//
// dir (default /tmp/lixview_bench) keeps bench.tn3 between runs; it is made
// with the built levelgen, bspbuild and lixbake when missing.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "gltf.h"
#include "raster.h"
#include "readers.h"
#include "shade.h"

namespace {

std::string g_tn3;

bool Run(const std::string& command)
{
    std::printf("%s\n", command.c_str());
    return std::system(command.c_str()) == 0;
}

bool MakeBenchLevel(const std::string& dir)
{
    std::string bin = TOOL_BIN_DIR;
    std::filesystem::create_directories(dir);
    return Run(bin + "/levelgen -p bench " + dir + "/bench.tn1 > /dev/null") &&
           Run(bin + "/bspbuild " + dir + "/bench.tn1 " + dir + "/bench.tn2 > /dev/null") &&
           Run(bin + "/lixbake " + dir + "/bench.tn2 " + dir + "/bench.tn3 > /dev/null");
}

const LitLevel& BenchLevel()
{
    static LitLevel level = ReadTn3Level(g_tn3, 512);
    return level;
}

void BM_ReadTn3(benchmark::State& state)
{
    for (auto _ : state) {
        LitLevel level = ReadTn3Level(g_tn3, 512);
        benchmark::DoNotOptimize(level.faces.data());
    }
}

// state.range(0): 1 from the level's camera, 0 from the automatic
// viewpoint above the whole level.
void BM_RenderView1920x1080(benchmark::State& state)
{
    const LitLevel& level = BenchLevel();
    DimmerSwitches on(level.dimmers.size(), true);
    ViewPoint view = DefaultViewPoint(level, state.range(0) != 0);
    for (auto _ : state) {
        // The shown maps are part of every render: they follow the dimmers.
        std::vector<ShownMap> maps = ComposeMaps(level, on);
        Image image = RenderView(level, maps, view, 1920, 1080);
        benchmark::DoNotOptimize(image.rgb.data());
    }
}

void BM_BuildGlb(benchmark::State& state)
{
    const LitLevel& level = BenchLevel();
    DimmerSwitches on(level.dimmers.size(), true);
    ViewPoint view = DefaultViewPoint(level);
    size_t bytes = 0;
    for (auto _ : state) {
        std::vector<uint8_t> glb = BuildGlb(level, on, view);
        bytes = glb.size();
        benchmark::DoNotOptimize(glb.data());
    }
    state.counters["MB"] = double(bytes) / 1e6;
}

} // namespace

BENCHMARK(BM_ReadTn3)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RenderView1920x1080)
    ->ArgName("camera")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_BuildGlb)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    std::string dir = argc > 1 ? argv[1] : "/tmp/lixview_bench";
    g_tn3 = dir + "/bench.tn3";
    if (!std::filesystem::exists(g_tn3) && !MakeBenchLevel(dir)) {
        std::fprintf(stderr, "could not make the bench level in %s\n", dir.c_str());
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
