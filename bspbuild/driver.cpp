#include "driver.h"

#include "bounds.h"
#include "bspwrite.h"
#include "tn1load.h"
#include "tree.h"

#include <chrono>
#include <cstdio>

namespace {

// A name has an extension when its fourth-last character is a dot.
bool HasExtension(const std::string& name)
{
    return name.size() >= 4 && name[name.size() - 4] == '.';
}

} // namespace

std::string BspInputName(const std::string& arg)
{
    return HasExtension(arg) ? arg : arg + ".tn1";
}

std::string BspOutputName(const std::string& input, const char* outArg)
{
    if (outArg)
        return HasExtension(outArg) ? std::string(outArg) : std::string(outArg) + ".tn2";
    return input.substr(0, input.size() - 3) + "tn2";
}

void RunBspBuild(BspLevel& level, const char* input, const char* output)
{
    auto start = std::chrono::steady_clock::now();
    LoadTn1World(level, input);
    BuildBspTree(level);
    ComputeNodeBounds(level);
    level.stats.trianglesOut = static_cast<int>(level.triangles.size());
    WriteBspFile(level, output);
    level.stats.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void PrintBspStats(const BspLevel& level)
{
    const BspStats& s = level.stats;
    printf("%d Entities\n", s.entities);
    printf("%d World entities\n", s.worldEntities);
    printf("%d Poly entities\n", s.polyEntities);
    printf("%d Entities passed through\n", s.keptEntities);
    printf("%d Triangles in\n", s.trianglesIn);
    printf("%d Degenerate triangles dropped\n", s.degenerate);
    printf("%d Triangles split\n", s.splits);
    printf("%d Split slivers dropped\n", s.slivers);
    printf("%d Triangles out\n", s.trianglesOut);
    printf("%d Textures\n", static_cast<int>(level.textures.size()));
    printf("%d Vertices\n", static_cast<int>(level.verts.size()));
    printf("%d Planes\n", static_cast<int>(level.planes.size()));
    printf("%d Bsp Nodes\n", static_cast<int>(level.nodes.size()));
    printf("%d Tree depth\n", s.treeDepth);
    printf("%6.2f seconds.\n", s.seconds);
}
