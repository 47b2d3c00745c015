/*
 * Builds the parts of a World by hand, each Add function returning the index that later ones take:
 * a plane, then a texture system on it, then a face that uses both. The order matters because a
 * face's texture coordinates are computed from its system as its vertices are made. The light and
 * lixel builders stand apart: they return values and touch no World.
 */
#include "litworld.h"

#include <cmath>

#include "worldbuild.h"

namespace {

constexpr float kStandardScale = 1.0f / 64.0f;
// Degrees to half-angle radians, as the light loader converts cone angles.
constexpr float kHalfDegree = 0.008726646f;

Vec3 Axis(int i)
{
    Vec3 a;
    a[i] = 1;
    return a;
}

// Acts only while the World has no system at all, so the first system a test adds gets index 1.
void EnsureBadSystem(World& world)
{
    if (world.NumTextureSystems > 0)
        return;
    TextureSystem bad;
    bad.bad = 1;
    AppendTextureSystem(world, bad);
}

} // namespace

int AddTestPlane(World& world, const Vec3& n, float d)
{
    return AddPlane(world, n.x(), n.y(), n.z(), d);
}

int AddTestSystem(World& world, int plane, const Vec3& M, const Vec3& N, const Vec3& P,
                  const Vec3& ambient)
{
    EnsureBadSystem(world);
    const Plane& p = world.Planes[plane];
    TextureSystem system;
    system.plane = plane;
    system.M = M;
    system.N = N;
    system.P = P;
    system.Normal = Vec3(p.nx, p.ny, p.nz);
    system.ScaleU = M.Len();
    system.ScaleV = N.Len();
    system.ambient = ambient;
    return AppendTextureSystem(world, system);
}

int AddStandardSystem(World& world, int plane, const Vec3& ambient)
{
    const Plane& p = world.Planes[plane];
    float n[3] = {std::fabs(p.nx), std::fabs(p.ny), std::fabs(p.nz)};
    // Takes the largest component, a tie going to the earlier axis: (0, 0, 1) gives u along x and
    // v along y, while a normal with equal x and y parts counts as x and gives y and z.
    int normalAxis = n[0] >= n[1] && n[0] >= n[2] ? 0 : (n[1] >= n[2] ? 1 : 2);
    int u = normalAxis == 0 ? 1 : 0;
    int v = normalAxis == 2 ? 1 : 2;
    return AddTestSystem(
        world, plane, Axis(u) * kStandardScale, Axis(v) * kStandardScale, Vec3(), ambient);
}

int AddTestFace(World& world, const std::vector<Vec3>& corners, int plane, int normalAgree,
                int system, const Vec3& vertexNormal)
{
    const Plane& p = world.Planes[plane];
    const TextureSystem& ts = world.TextureSystems[system];
    // The plane's normal is used as it is, even when normalAgree is 0; a face that looks the other
    // way needs its vertexNormal passed in.
    Vec3 normal = vertexNormal.Len() > 0 ? vertexNormal : Vec3(p.nx, p.ny, p.nz);
    Face face;
    face.plane = plane;
    face.normal_agree = normalAgree;
    face.texture_system = system;
    face.cast_shadows = 1;
    face.rcv_shadows = 1;
    face.lightmapvalue = 1;
    // The bounds start inside out so that the first corner sets both ends.
    face.UvMin = Vec3(1e30, 1e30, 1e30);
    face.UvMax = Vec3(-1e30, -1e30, -1e30);
    std::vector<int> loop;
    for (const Vec3& c : corners) {
        Vertex v;
        v.x = c.x();
        v.y = c.y();
        v.z = c.z();
        v.nx = normal.x();
        v.ny = normal.y();
        v.nz = normal.z();
        // With M = (1/64, 0, 0) and P at the origin, a corner at x = 128 gets tu = 2. The bounds
        // below are taken from the stored floats, so they agree with the vertices exactly.
        v.tu = static_cast<float>(Dot(ts.M, c - ts.P));
        v.tv = static_cast<float>(Dot(ts.N, c - ts.P));
        loop.push_back(AppendVertex(world, v));
        Vec3 uv(v.tu, v.tv, 0);
        face.UvMin.MinWith(uv);
        face.UvMax.MaxWith(uv);
    }
    face.Verts.assign(loop.begin(), loop.end());
    face.nverts = static_cast<int>(loop.size());
    return AppendFace(world, face);
}

Light TestOmni(const Vec3& origin, const Vec3& color, float intensity, float nearRange,
               float farRange)
{
    Light light;
    light.IsOmni = 1;
    light.origin = origin;
    light.color = color;
    light.intensity = intensity;
    light.attenuation[0] = nearRange;
    light.attenuation[1] = farRange;
    return light;
}

Light TestSpot(const Vec3& origin, const Vec3& direction, const Vec3& color, float intensity,
               float nearRange, float farRange, float hotspotDegrees, float falloffDegrees)
{
    Light light = TestOmni(origin, color, intensity, nearRange, farRange);
    light.IsOmni = 0;
    // The direction may have any length but zero.
    light.direction = direction / direction.Len();
    // A full cone of 60 degrees is stored as cos 30, about 0.866. A wider cone has a smaller
    // cosine, so falloff is at most hotspot when its angle is the larger.
    light.hotspot = std::cos(hotspotDegrees * kHalfDegree);
    light.falloff = std::cos(falloffDegrees * kHalfDegree);
    return light;
}

LightMap SingleLixelMap(const Vec3& position, const Vec3& normal)
{
    LightMap map;
    map.Bad = 0;
    map.SamplesU = map.SamplesV = map.NumSamples = 1;
    Lixel lixel;
    lixel.Coverage = Inside;
    lixel.Position = position;
    lixel.GridPosition = position;
    lixel.Normal = normal;
    map.Lixels.push_back(lixel);
    return map;
}
