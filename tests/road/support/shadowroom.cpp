/*
 * Lays the floor as a grid of quads and writes it with one lamp and, on request, the crate.
 */
#include "shadowroom.h"

#include <iterator>

namespace {

Tn1Mesh FloorMesh()
{
    Tn1Mesh mesh{"FLOOR", "floor", SHADOW_FLOOR_AMBIENT, {}, {}};
    // Four lines each way bound three strips, giving 9 quads; the loops stop one short because
    // each cell also reads the next line.
    for (size_t r = 0; r + 1 < std::size(SHADOW_FLOOR_YS); r++)
        for (size_t c = 0; c + 1 < std::size(SHADOW_FLOOR_XS); c++) {
            const double x0 = SHADOW_FLOOR_XS[c], x1 = SHADOW_FLOOR_XS[c + 1];
            const double y0 = SHADOW_FLOOR_YS[r], y1 = SHADOW_FLOOR_YS[r + 1];
            AddQuad(mesh, {x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0});
        }
    return mesh;
}

} // namespace

void WriteShadowWorld(const std::string& path, bool withCrate)
{
    std::vector<Tn1Mesh> meshes{FloorMesh()};
    if (withCrate)
        meshes.push_back(BoxMesh("CRATE", "crate", SHADOW_CRATE));
    WriteTn1World(path, meshes, {{"LAMP", SHADOW_LIGHT, SHADOW_LIGHT_INTENSITY}});
}
