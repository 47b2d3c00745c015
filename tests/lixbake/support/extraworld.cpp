/*
 * Lights a small level built in memory, with no BSP file involved. Faces, lights and dimmers are
 * appended to one shared world, and LightOne then runs the lighting steps over all of it and
 * returns the result for one face. Nearest and InsideMean pull single values out of the lixels for
 * tests to compare.
 */
#include "extraworld.h"

#include <string>

#include "bounce.h"
#include "extralight.h"
#include "litworld.h"

// The face looks along a x b, so swapping a and b turns it over. Parallel edges have no normal and
// cannot be used.
int ExtraWorld::AddRect(const Vec3& corner, const Vec3& a, const Vec3& b, const Vec3& ambient)
{
    Vec3 normal = Cross(a, b);
    normal = normal / normal.Len();
    int plane = AddTestPlane(world, normal, static_cast<float>(Dot(normal, corner)));
    // One texture unit per 64 world units along each edge, from the corner,
    // which lies on the plane (the lixels are placed on the system's plane).
    int system =
        AddTestSystem(world, plane, a / (a.Len() * 64.0), b / (b.Len() * 64.0), corner, ambient);
    return AddTestFace(world, {corner, corner + b, corner + a + b, corner + a}, plane, 1, system);
}

int ExtraWorld::AddSun(const Vec3& direction, const Vec3& color, int dimmer)
{
    Light sun;
    sun.IsOmni = 1;
    sun.IsSun = 1;
    sun.direction = direction / direction.Len();
    sun.color = color;
    sun.intensity = 1;
    sun.Dimmer = dimmer;
    return AddLight(sun);
}

int ExtraWorld::AddLight(const Light& light)
{
    return AppendLight(world, light);
}

int ExtraWorld::AddDimmer()
{
    Dimmer dimmer;
    CopyName(dimmer.name, ("dim_" + std::to_string(world.NumDimmers)).c_str());
    return AppendDimmer(world, dimmer);
}

FaceLightResult ExtraWorld::LightOne(int f)
{
    // A single node lists every face, so at least one must exist. It is made anew on each call and
    // so takes in faces added since.
    BspNode node;
    node.plane = world.Faces[0].plane;
    node.AgreeFaces = {0, world.NumFaces};
    node.bs_radius = 100000;
    world.BspNodes.assign(1, node);
    world.NumBspNodes = 1;
    AssignLightFaces(world);
    LightScene scene = BuildLightScene(world);
    scene.Extras = BuildExtraLighting(world, scene);
    if (scene.Extras)
        BuildBounce(scene, world.Threads);
    SmoothingKernel kernel;
    BuildSmoothingKernel(0, 1, kernel);
    return LightFace(scene, kernel, f);
}

// The result points into map, which must outlive it. On a tie the earlier lixel wins.
const Lixel& ExtraWorld::Nearest(const LightMap& map, const Vec3& point)
{
    const Lixel* best = &map.Lixels[0];
    for (const Lixel& lixel : map.Lixels)
        if (lixel.Coverage != Outside &&
            SquaredDistance(lixel.Position, point) < SquaredDistance(best->Position, point))
            best = &lixel;
    return *best;
}

Vec3 ExtraWorld::InsideMean(const LixelArray& lixels)
{
    double sum[3] = {0, 0, 0};
    int count = 0;
    for (const Lixel& lixel : lixels) {
        if (lixel.Coverage != Inside)
            continue;
        for (int a = 0; a < 3; a++)
            sum[a] += lixel.Color[a];
        count++;
    }
    // Without any inside lixel, a default Vec3 avoids dividing by zero.
    return count ? Vec3(sum[0] / count, sum[1] / count, sum[2] / count) : Vec3();
}
