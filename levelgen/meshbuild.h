// Building meshes from quads and boxes with the standard texture mapping:
// one texture repeat per 64 units along the face's axes (x and y on floors
// and ceilings; the horizontal direction of the face and z on walls).
#pragma once

#include "scene.h"

// Units per texture repeat.
constexpr double TEXTURE_SCALE = 64.0;

// Surface of the faces a builder adds.
struct Surface {
    std::string texture;
    int smoothing_group = 0;
    double ambient = 0.0;
};

// Index of the mesh vertex at p, appended when new.
int MeshVertex(GenMesh& mesh, const Vec3& p);
// Adds the quad a, b, c, d (a loop) as two triangles whose front faces
// along facing, with the standard mapping.
void AddQuad(GenMesh& mesh, const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d,
             const Vec3& facing, const Surface& surface);
// Adds the axis-aligned rectangle at coordinate `at` of axis (0 x, 1 y,
// 2 z) from lo to hi on the other two axes, facing +axis when sign > 0, cut
// into tiles of `tile` units.
void AddTiledRect(GenMesh& mesh, int axis, double at, const Vec3& lo, const Vec3& hi, int sign,
                  double tile, const Surface& surface);
// Adds the outside of the box lo..hi with tiles of `tile` units, without its
// bottom (boxes stand on a floor).
void AddStandingBox(GenMesh& mesh, const Vec3& lo, const Vec3& hi, double tile,
                    const Surface& surface);
// Adds the sides of an upright prism over the horizontal loop `ring`
// (counter-clockwise seen from above) from z0 to z1, facing outwards.
void AddPrismSides(GenMesh& mesh, const std::vector<Vec3>& ring, double z0, double z1,
                   const Surface& surface);
