/*
 * Carries one run from file names to statistics. The output is checked before the input is loaded,
 * so a hopeless run stops before the long work. The loaded triangles then go through the tree, the
 * node bounds, the plane check and the writer, all sharing the one BspLevel. A fatal message ends
 * the program, so each phase can rely on the one before it having succeeded.
 */
#include "driver.h"

#include "bounds.h"
#include "bsperror.h"
#include "bspwrite.h"
#include "outputprobe.h"
#include "planeerror.h"
#include "tn1load.h"
#include "tree.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>

namespace {

// The most triangles a tree may hold whatever the growth limit: the BSP
// file numbers them (and their corners) in int.
constexpr long kMaxTrianglesOut = 1L << 30;

// A name has an extension when its fourth-last character is a dot.
bool HasExtension(const std::string& name)
{
    // "hall.tn1" has an extension by this test, while "hall.json" has none and becomes
    // "hall.json.tn1" as an input name.
    return name.size() >= 4 && name[name.size() - 4] == '.';
}

// The tree over the level's triangles, or one line and exit 1 when it would
// need more than growthLimit triangles per triangle in.
void BuildTreeWithin(BspLevel& level, int growthLimit)
{
    const long trianglesIn = static_cast<long>(level.triangles.size());
    // With 1000 triangles in and a growth limit of 8 the tree may hold 8000. The fixed cap takes
    // over only for very large inputs.
    const long limit = std::min<long>(trianglesIn * growthLimit, kMaxTrianglesOut);
    // The message prints stats.trianglesOut, which must already be filled when BuildBspTree
    // returns false, since RunBspBuild assigns it only after a tree is complete.
    if (!BuildBspTree(level, limit))
        BspFatal("BuildBspTree: the tree would need over %d triangles for the %ld in, more than "
                 "the %ld that -t %d allows: the input is not made of closed solids, and its "
                 "triangles cut through one another.",
                 level.stats.trianglesOut, trianglesIn, limit, growthLimit);
}

void WarnOfPlaneError(const BspLevel& level)
{
    // Runs on the finished tree, so the triangle number printed is also its row in the "triangles"
    // table. The run goes on after the warning.
    const PlaneError error = LargestPlaneError(level);
    if (error.distance > kPlaneErrorWarning)
        BspWarning("a corner lies %.3g units off its own plane (triangle %d, at %g %g %g): the "
                   "level lies too far from the origin for the six digits a table file keeps.",
                   error.distance, error.triangle, error.corner.x, error.corner.y, error.corner.z);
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
    // Needs an input name that ends in a three-letter extension, as BspInputName returns it. The
    // dot is kept: "maps/hall.tn1" is cut to "maps/hall." and becomes "maps/hall.tn2".
    return input.substr(0, input.size() - 3) + "tn2";
}

void RunBspBuild(BspLevel& level, const char* input, const char* output,
                 const BspSettings& settings)
{
    auto start = std::chrono::steady_clock::now();
    std::error_code error;
    // Compares the files themselves, so another spelling of the same path is caught too. An output
    // that does not exist yet gives false through the error code instead of an exception.
    if (std::filesystem::equivalent(input, output, error))
        BspFatal("RunBspBuild: output %s is the input file %s.", output, input);
    if (!OutputCanBeCreated(output))
        BspFatal("WriteBspFile: Unable to create %s.", output);
    LoadTn1World(level, input);
    // A file with faces can still end up here when every one of them was dropped, hence both
    // counts in the message.
    if (level.triangles.empty())
        BspFatal("RunBspBuild: %s leaves no triangle to build a tree of (%d read, %d dropped as "
                 "degenerate).",
                 input, level.stats.trianglesIn, level.stats.degenerate);
    BuildTreeWithin(level, settings.growthLimit);
    ComputeNodeBounds(level);
    // Splitting adds triangles and slivers are dropped, so the count is taken from the array once
    // the tree is done.
    level.stats.trianglesOut = static_cast<int>(level.triangles.size());
    WarnOfPlaneError(level);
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
