// The cull of a light's shadow casters: a grid over the directions seen
// from the light (the six faces of a cube around it) in which each caster
// is listed in every cell its shadow could reach. A lixel's ray is tested
// only against the casters of the cell its direction from the light falls
// in, in the casters' order, which gives exactly the result of testing it
// against every caster (see castergrid.cpp for why no blocking caster is
// left out).
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include "geomhelp.h"

struct Light;
struct LightScene;
struct ShadowCaster;

// Cube faces of the direction grid.
constexpr int kCubeFaces = 6;

struct CasterGrid {
    int Resolution = 0; // cells along either side of a cube face; 0: no grid
    // Per cell (face by face, row by row), its casters' positions in the
    // light's caster list, ascending: Entries[First[c]] .. Entries[First[c + 1] - 1].
    std::vector<int> First;
    std::vector<int> Entries;
    // Casters tested for every lixel, ascending: those whose reach the grid
    // cannot bound (a collapsed edge, a plane through the light, no closed
    // outline).
    std::vector<int> Always;
    // Per caster, a distance from the light that no point of it that a
    // shadow ray can stop at or count on is nearer than: a ray whose hit
    // would have to lie nearer to the light cannot meet the caster.
    std::vector<float> Near;
    // Casters with a collapsed edge: none, and no shadow ray of the light
    // meets one.
    int CollapsedCasters = 0;
};

// The grid of light's casters (its ShadowCaster list, in LitFaces order).
CasterGrid BuildCasterGrid(const LightScene& scene, const Light& light,
                           const std::vector<ShadowCaster>& casters);

// The cell of the direction from the light to a lixel whose unit direction
// towards the light is toLight, or -1 when the direction has no cell (zero
// or not finite): then every caster is tested.
// Inline: the shadow pass looks up a cell for every lixel and light.
inline int CasterGridCell(const CasterGrid& grid, const Vec3& toLight)
{
    // The direction from the light is -toLight.
    float d[3] = {-toLight.x(), -toLight.y(), -toLight.z()};
    float m[3] = {std::fabs(d[0]), std::fabs(d[1]), std::fabs(d[2])};
    int axis = m[1] > m[0] ? 1 : 0;
    if (m[2] > m[axis])
        axis = 2;
    float along = m[axis];
    if (!(along > 0) || !(m[0] + m[1] + m[2] < HUGE_VALF))
        return -1;
    int f = axis * 2 + (d[axis] < 0 ? 1 : 0);
    int a = (axis + 1) % 3, b = (axis + 2) % 3;
    int g = grid.Resolution;
    float scale = 0.5f * static_cast<float>(g) / along;
    // In [0, g] up to rounding: the clamps keep the edges in range.
    int i = std::min(static_cast<int>((d[a] + along) * scale), g - 1);
    int j = std::min(static_cast<int>((d[b] + along) * scale), g - 1);
    i = std::max(i, 0);
    j = std::max(j, 0);
    return (f * g + j) * g + i;
}
