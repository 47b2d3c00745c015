/*
 * Appends planes, vertices and triangles to a World and returns their indices, which the next call
 * takes: vertices and a plane first, then the triangle over them.
 */
#include "worldbuild.h"

#include <string>

int AddPlane(World& world, float nx, float ny, float nz, float nDotp)
{
    Plane plane;
    plane.nx = nx;
    plane.ny = ny;
    plane.nz = nz;
    plane.nDotp = nDotp;
    world.Planes.push_back(plane);
    // The count before the increment is the new plane's index, provided NumPlanes matched the
    // vector's size.
    return world.NumPlanes++;
}

int AddVertexAt(World& world, float x, float y, float z, float tu, float tv)
{
    Vertex v;
    v.x = x;
    v.y = y;
    v.z = z;
    v.tu = tu;
    v.tv = tv;
    return AppendVertex(world, v);
}

int AddTriangleOn(World& world, int v1, int v2, int v3, int plane, int texture)
{
    Triangle t;
    t.v1 = v1;
    t.v2 = v2;
    t.v3 = v3;
    t.plane = plane;
    t.texture = texture;
    t.normal_agree = 1;
    t.cast_shadows = t.rcv_shadows = t.lightmapvalue = 1;
    world.Triangles.push_back(t);
    return world.NumTriangles++;
}

void SetTextures(World& world, int n)
{
    world.NumTextures = n;
    // Replaces the textures the World had; the names run from tex0 to tex(n-1).
    world.Textures.assign(n, Texture());
    for (int i = 0; i < n; i++)
        CopyName(world.Textures[i].name, ("tex" + std::to_string(i)).c_str());
}
