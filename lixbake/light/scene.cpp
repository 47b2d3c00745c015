#include "scene.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "shadow.h"

namespace {

// The centre and half sizes of the points' box; the half sizes are rounded
// up, so that the box holds every point.
void SetBox(SceneFace& face)
{
    if (face.Points.empty())
        return;
    Vec3 lo = face.Points[0], hi = face.Points[0];
    for (const Vec3& p : face.Points) {
        lo.MinWith(p);
        hi.MaxWith(p);
    }
    double largest = 0, extent = 0;
    for (int i = 0; i < 3; i++) {
        double centre = (double(lo[i]) + hi[i]) / 2;
        face.Centre[i] = static_cast<float>(centre);
        double half = std::fmax(hi[i] - double(face.Centre[i]), double(face.Centre[i]) - lo[i]);
        face.HalfSize[i] = std::nextafter(static_cast<float>(half), HUGE_VALF);
        largest = std::fmax(largest, std::fabs(double(face.Centre[i])));
        extent = std::fmax(extent, double(face.HalfSize[i]));
    }
    face.Extent = largest + extent;
}

// Where a face's parts of the scene's arrays begin.
struct SceneOffsets {
    size_t Corner = 0;
    size_t Light = 0;
};

// Fills the scene face of face, its loop and lights going to the scene's
// arrays at offsets.
void FillSceneFace(SceneFace& s, SceneArrays& arrays, const SceneOffsets& at, const World& world,
                   const Face& face)
{
    const Plane& plane = world.Planes[face.plane];
    s = SceneFace();
    s.plane = face.plane;
    s.PlaneNormal = Vec3(plane.nx, plane.ny, plane.nz);
    s.PlaneDist = plane.nDotp;
    s.Normal = face.normal_agree ? s.PlaneNormal : s.PlaneNormal * -1.0;
    s.Dist = face.normal_agree ? plane.nDotp : -plane.nDotp;
    s.texture_system = face.texture_system;
    s.lightmapvalue = face.lightmapvalue;
    s.cast_shadows = face.cast_shadows;
    s.rcv_shadows = face.rcv_shadows;
    s.UvMin = face.UvMin;
    s.UvMax = face.UvMax;
    Vec3* points = arrays.Points.data() + at.Corner;
    Vec3* normals = arrays.VertexNormals.data() + at.Corner;
    Vec3* uvs = arrays.Uvs.data() + at.Corner;
    size_t count = 0;
    for (int v : face.Verts) {
        const Vertex& vertex = world.Verts[v];
        points[count] = Vec3(vertex.x, vertex.y, vertex.z);
        normals[count] = Vec3(vertex.nx, vertex.ny, vertex.nz);
        uvs[count] = Vec3(vertex.tu, vertex.tv, 0);
        count++;
    }
    s.Points = {points, count};
    s.VertexNormals = {normals, count};
    s.Uvs = {uvs, count};
    SetBox(s);
    Vec3* edges = arrays.EdgeNormals.data() + at.Corner;
    char* collapsedEdges = arrays.EdgeCollapsed.data() + at.Corner;
    for (size_t i = 0; i < count; i++) {
        Vec3 m = Cross(s.Normal, points[(i + 1) % count] - points[i]);
        float length = m.Len();
        bool collapsed = length <= EPS_DOT;
        collapsedEdges[i] = collapsed ? 1 : 0;
        edges[i] = collapsed ? Vec3() : m / length;
    }
    s.EdgeNormals = {edges, count};
    s.EdgeCollapsed = {collapsedEdges, count};
    int* lights = arrays.Lights.data() + at.Light;
    int* slots = arrays.LightSlots.data() + at.Light;
    std::copy(face.Lights.begin(), face.Lights.end(), lights);
    std::copy(face.LightSlots.begin(), face.LightSlots.end(), slots);
    s.Lights = {lights, face.Lights.size()};
    s.LightSlots = {slots, face.LightSlots.size()};
}

// Sizes the scene's arrays for the faces' loops and lights; returns where
// each face's parts begin.
std::vector<SceneOffsets> SizeSceneArrays(SceneArrays& arrays, const World& world)
{
    std::vector<SceneOffsets> at(size_t(world.NumFaces) + 1);
    std::vector<int> corners(world.NumFaces);
    ParallelFor(world.NumFaces, world.Threads,
                [&](int f, int) { corners[f] = ListCount(world.Faces[f].Verts); });
    for (int f = 0; f < world.NumFaces; f++) {
        at[f + 1].Corner = at[f].Corner + size_t(corners[f]);
        at[f + 1].Light = at[f].Light + world.Faces[f].Lights.size();
    }
    size_t totalCorners = at[world.NumFaces].Corner, totalLights = at[world.NumFaces].Light;
    // Filled face by face on every thread: nothing is written before.
    arrays.Points = UnfilledArray<Vec3>(totalCorners);
    arrays.VertexNormals = UnfilledArray<Vec3>(totalCorners);
    arrays.Uvs = UnfilledArray<Vec3>(totalCorners);
    arrays.EdgeNormals = UnfilledArray<Vec3>(totalCorners);
    arrays.EdgeCollapsed = UnfilledArray<char>(totalCorners);
    arrays.Lights = UnfilledArray<int>(totalLights);
    arrays.LightSlots = UnfilledArray<int>(totalLights);
    return at;
}

} // namespace

LightScene BuildLightScene(const World& world)
{
    LightScene scene;
    std::vector<SceneOffsets> at = SizeSceneArrays(scene.Arrays, world);
    scene.Faces = UnfilledArray<SceneFace>(size_t(world.NumFaces)); // each filled below
    ParallelFor(world.NumFaces, world.Threads, [&](int f, int) {
        FillSceneFace(scene.Faces[f], scene.Arrays, at[f], world, world.Faces[f]);
    });
    scene.Lights = world.Lights.data();
    scene.NumLights = world.NumLights;
    scene.TextureSystems = world.TextureSystems.data();
    scene.NumDimmers = world.NumDimmers;
    scene.Settings = &world.Settings;
    scene.Casters.resize(world.NumLights);
    scene.CasterGrids.resize(world.NumLights);
    // Each light's casters and grid on one thread, the lights with the most
    // faces first, so that no large one is left to the end alone.
    std::vector<int> order(size_t(world.NumLights));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return world.Lights[a].NumLitFaces > world.Lights[b].NumLitFaces;
    });
    ParallelFor(world.NumLights, world.Threads, [&](int k, int) {
        int i = order[size_t(k)];
        scene.Casters[i] = BuildShadowCasters(scene, world.Lights[i]);
        if (world.Settings.CullShadowCasters)
            scene.CasterGrids[i] = BuildCasterGrid(scene, world.Lights[i], scene.Casters[i]);
    });
    return scene;
}
