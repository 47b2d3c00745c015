#include "texsysscan.h"

#include "texsys.h"

namespace {

// The first of systems with the candidate's texture that SameTextureSystem
// accepts, else the candidate appended.
int FindOrAdd(std::vector<TextureSystem>& systems, const TextureSystem& candidate)
{
    for (size_t i = 0; i < systems.size(); i++)
        if (systems[i].texture == candidate.texture && SameTextureSystem(systems[i], candidate))
            return int(i);
    systems.push_back(candidate);
    return int(systems.size()) - 1;
}

} // namespace

ScannedSystems ScanTextureSystems(const World& world)
{
    ScannedSystems result;
    TextureSystem badZero;
    badZero.bad = 1;
    FindOrAdd(result.Systems, badZero);
    for (int i = 0; i < world.NumTriangles; i++)
        result.OfTriangle.push_back(
            FindOrAdd(result.Systems, TriangleMapping(world, world.Triangles[i])));
    return result;
}
