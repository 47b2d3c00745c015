/*
 * Turns rectangles, boxes and prism walls into textured triangles appended to a mesh. The larger
 * shapes are cut into quads that pass through AddQuad, which settles the winding and splits each
 * into two triangles. Each triangle corner is then looked up in the mesh's vertex list, so
 * neighbouring faces share vertices, while texture coordinates stay with the face.
 */
#include "meshbuild.h"

#include <cmath>

namespace {

// Floors and ceilings map x and y; every other face maps its horizontal
// direction and z.
void StandardMapping(const Vec3& normal, const Vec3& p, double* u, double* v)
{
    if (std::fabs(normal.z) >= 0.7) {
        *u = p.x / TEXTURE_SCALE;
        *v = p.y / TEXTURE_SCALE;
        return;
    }
    // The normal turned a quarter circle about z: (1, 0, 0) gives (0, 1, 0), so u follows y. The
    // return above keeps near-vertical normals out, whose horizontal part could be zero.
    Vec3 tangent = Normalized({-normal.y, normal.x, 0.0});
    *u = Dot(p, tangent) / TEXTURE_SCALE;
    *v = p.z / TEXTURE_SCALE;
}

void AddTriangle(GenMesh& mesh, const Vec3 (&corners)[3], const Vec3& normal,
                 const Surface& surface)
{
    GenFace face;
    for (int k = 0; k < 3; k++) {
        face.v[k] = MeshVertex(mesh, corners[k]);
        StandardMapping(normal, corners[k], &face.u[k], &face.t[k]);
    }
    face.normal = normal;
    face.texture = surface.texture;
    face.smoothing_group = surface.smoothing_group;
    face.ambient = surface.ambient;
    mesh.faces.push_back(face);
}

} // namespace

int MeshVertex(GenMesh& mesh, const Vec3& p)
{
    // Vertices merge only on exactly equal coordinates, and the linear search makes each lookup
    // slower as the mesh grows.
    for (size_t i = 0; i < mesh.vertices.size(); i++) {
        const Vec3& q = mesh.vertices[i];
        if (q.x == p.x && q.y == p.y && q.z == p.z)
            return static_cast<int>(i);
    }
    mesh.vertices.push_back(p);
    return static_cast<int>(mesh.vertices.size()) - 1;
}

void AddQuad(GenMesh& mesh, const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d,
             const Vec3& facing, const Surface& surface)
{
    Vec3 normal = Normalized(Cross(b - a, c - a));
    // Callers may pass either winding. Reversing the loop of a flat convex quad negates its
    // normal, so the recursion goes one level deep. Points a, b and c must not be collinear.
    if (Dot(normal, facing) < 0.0) {
        AddQuad(mesh, a, d, c, b, facing, surface);
        return;
    }
    AddTriangle(mesh, {a, b, c}, normal, surface);
    AddTriangle(mesh, {a, c, d}, normal, surface);
}

void AddTiledRect(GenMesh& mesh, int axis, double at, const Vec3& lo, const Vec3& hi, int sign,
                  double tile, const Surface& surface)
{
    // The two axes of the rectangle, in the order x, y, z.
    int s = axis == 0 ? 1 : 0;
    int t = axis == 2 ? 1 : 2;
    auto get = [](const Vec3& p, int i) { return i == 0 ? p.x : i == 1 ? p.y : p.z; };
    auto make = [&](double sv, double tv) {
        double c[3];
        c[axis] = at;
        c[s] = sv;
        c[t] = tv;
        return Vec3{c[0], c[1], c[2]};
    };
    Vec3 facing;
    (axis == 0 ? facing.x : axis == 1 ? facing.y : facing.z) = sign > 0 ? 1.0 : -1.0;
    // The last tile is clipped: 0 to 100 with tile 64 gives 0..64 and 64..100. The tile size must
    // be positive or the loop would not advance; an empty range adds nothing.
    for (double s0 = get(lo, s); s0 < get(hi, s); s0 += tile) {
        double s1 = std::fmin(s0 + tile, get(hi, s));
        for (double t0 = get(lo, t); t0 < get(hi, t); t0 += tile) {
            double t1 = std::fmin(t0 + tile, get(hi, t));
            AddQuad(mesh, make(s0, t0), make(s1, t0), make(s1, t1), make(s0, t1), facing, surface);
        }
    }
}

void AddStandingBox(GenMesh& mesh, const Vec3& lo, const Vec3& hi, double tile,
                    const Surface& surface)
{
    // All faces step from lo with the same tile, so their cuts meet along common edges and the
    // vertices there merge.
    AddTiledRect(mesh, 0, lo.x, lo, hi, -1, tile, surface);
    AddTiledRect(mesh, 0, hi.x, lo, hi, +1, tile, surface);
    AddTiledRect(mesh, 1, lo.y, lo, hi, -1, tile, surface);
    AddTiledRect(mesh, 1, hi.y, lo, hi, +1, tile, surface);
    AddTiledRect(mesh, 2, hi.z, lo, hi, +1, tile, surface);
}

void AddPrismSides(GenMesh& mesh, const std::vector<Vec3>& ring, double z0, double z1,
                   const Surface& surface)
{
    size_t n = ring.size();
    for (size_t i = 0; i < n; i++) {
        const Vec3& a = ring[i];
        const Vec3& b = ring[(i + 1) % n];
        // Outwards is to the right of the edge a -> b of a loop that runs
        // counter-clockwise seen from above.
        Vec3 facing{b.y - a.y, a.x - b.x, 0.0};
        // Only the sign of facing's dot product counts, so it need not be unit length. Edge (0, 0)
        // to (10, 0) gives (0, -10, 0), away from a counter-clockwise ring.
        AddQuad(
            mesh, {a.x, a.y, z0}, {b.x, b.y, z0}, {b.x, b.y, z1}, {a.x, a.y, z1}, facing, surface);
    }
}
