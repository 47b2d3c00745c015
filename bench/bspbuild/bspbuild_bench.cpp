// bspbuild on the large generated level: time, triangles in and out, tree
// depth, against the targets (under 10 s, growth at most 25%, depth at most
// 4 x log2 of the triangles).
#include "driver.h"
#include "level.h"
#include "tn1write.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

// Returns 0 only when every target holds, so a script can go by the exit status; a failed setup
// returns 1 as well. The optional argument sets the rooms per side in place of the preset's
// columns and rows.
int main(int argc, char** argv)
{
    LevelSettings settings;
    FindPreset("bench", &settings);
    if (argc > 1)
        settings.columns = settings.rows = atoi(argv[1]);
    char dir[] = "/tmp/bspbuild_bench_XXXXXX";
    if (!mkdtemp(dir)) {
        printf("cannot make a temporary directory\n");
        return 1;
    }
    std::string input = std::string(dir) + "/bench.tn1", output = std::string(dir) + "/bench.tn2";
    if (!WriteTn1World(BuildLevel(settings), input.c_str())) {
        printf("cannot write %s\n", input.c_str());
        return 1;
    }
    BspLevel level;
    // The clock starts once the level is generated and on disk, so only RunBspBuild is timed.
    auto start = std::chrono::steady_clock::now();
    RunBspBuild(level, input.c_str(), output.c_str());
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const BspStats& s = level.stats;
    // The 100.0 comes first to make the division floating point: 200000 in and 230000 out give 15.
    double growth = 100.0 * (s.trianglesOut - s.trianglesIn) / s.trianglesIn;
    double depthLimit = 4.0 * std::log2(static_cast<double>(s.trianglesOut));
    printf("level           %d x %d rooms\n", settings.columns, settings.rows);
    printf("triangles in    %d\n", s.trianglesIn);
    printf("triangles out   %d (+%.2f%%, target at most 25%%)\n", s.trianglesOut, growth);
    printf("split           %d\n", s.splits);
    printf("nodes           %d\n", static_cast<int>(level.nodes.size()));
    printf("planes          %d\n", static_cast<int>(level.planes.size()));
    printf("tree depth      %d (target at most %.1f)\n", s.treeDepth, depthLimit);
    printf("seconds         %.2f (target under 10)\n", seconds);
    // The directory goes last because remove() deletes only an empty one.
    remove(input.c_str());
    remove(output.c_str());
    remove(dir);
    // The floor of 200000 triangles out makes a run on a smaller level miss its targets, however
    // fast it is.
    bool met =
        seconds < 10.0 && growth <= 25.0 && s.treeDepth <= depthLimit && s.trianglesOut >= 200000;
    printf("%s\n", met ? "targets met" : "TARGETS MISSED");
    return met ? 0 : 1;
}
