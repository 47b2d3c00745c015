// Texture systems and face merging on a generated level: 15,000 crates
// (180,000 triangles on their own planes and mappings, two per node) and one
// floor of 20,000 coplanar triangles in a single node list, in shuffled
// order. Prints the time of the indexed phases; with --verify it also times
// the plain scans (the tests' reference scan of the texture systems, and
// face merging by scan alone) and checks that both give the same systems,
// triangle order and faces.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "faces.h"
#include "texsys.h"
#include "texsysscan.h"
#include "world.h"
#include "worldbuild.h"

namespace {

constexpr int kCrates = 15000;
constexpr int kFloorSquares = 100; // per side: 2 * 100 * 100 triangles
constexpr int kTextures = 8;

struct LevelBuilder {
    World world;
    std::mt19937 random{12345};

    int Plane(Vec3 n, float d) { return AddPlane(world, n.x(), n.y(), n.z(), d); }

    int Vertex(Vec3 p, float tu, float tv)
    {
        return AddVertexAt(world, p.x(), p.y(), p.z(), tu, tv);
    }

    void Triangle(int a, int b, int c, int plane, int texture)
    {
        AddTriangleOn(world, a, b, c, plane, texture);
    }

    // One node holding triangles first .. first + count - 1 as agreeing.
    void Node(int plane, int first, int count)
    {
        BspNode node;
        node.plane = plane;
        // The four ranges share one start, but only the agreeing one is given a count here.
        node.start_front = node.start_disagree = node.start_back = node.start_agree = first;
        node.num_agree = count;
        world.BspNodes.push_back(node);
        world.NumBspNodes++;
    }

    // A crate's six sides, each a quad of two triangles wound clockwise
    // seen from outside, mapped along its two axes with a random offset.
    void Crate(Vec3 corner, float size)
    {
        for (int axis = 0; axis < 3; axis++)
            for (int side = 0; side < 2; side++) {
                // The other two axes follow in cyclic order, so u cross v points along +axis: axis
                // 1 gives u = 2 and v = 0.
                int u = (axis + 1) % 3, v = (axis + 2) % 3;
                Vec3 n;
                n[axis] = side ? 1.0f : -1.0f;
                Vec3 q[4];
                for (int k = 0; k < 4; k++) {
                    q[k] = corner;
                    q[k][axis] += side ? size : 0.0f;
                    // Corners 0 to 3 lie at (0,0), (1,0), (1,1) and (0,1) in u and v, in units of
                    // size.
                    q[k][u] += (k == 1 || k == 2) ? size : 0.0f;
                    q[k][v] += (k >= 2) ? size : 0.0f;
                }
                // That corner order is counterclockwise when seen along a positive normal.
                // Swapping corners 1 and 3 reverses it for side 1, while side 0 is already
                // clockwise from outside.
                if (Dot(Cross(q[1] - q[0], q[2] - q[1]), n) > 0)
                    std::swap(q[1], q[3]);
                // For a corner at 100 and a size of 32, side 1 gets distance 132 and side 0 gets
                // -100, because its normal points the other way.
                int plane = Plane(n, float(Dot(n, q[0])));
                int texture = int(random() % kTextures);
                // One offset serves all four vertices, so both triangles of the quad share a
                // single mapping.
                float offset = float(random() % 16) / 16.0f;
                int ids[4];
                for (int k = 0; k < 4; k++)
                    ids[k] = Vertex(q[k], q[k][u] / 64 + offset, q[k][v] / 64);
                // Has to be read before the two triangles are added, as each of them advances the
                // counter.
                int first = world.NumTriangles;
                Triangle(ids[0], ids[1], ids[2], plane, texture);
                Triangle(ids[0], ids[2], ids[3], plane, texture);
                Node(plane, first, 2);
            }
    }

    // The floor: a grid of squares cut along random diagonals, shuffled,
    // with a few patches of another texture.
    void Floor()
    {
        int plane = Plane(Vec3(0, 0, 1), 0);
        const int n = kFloorSquares;
        std::vector<int> ids;
        for (int y = 0; y <= n; y++)
            for (int x = 0; x <= n; x++)
                ids.push_back(Vertex(Vec3(x * 64.0, y * 64.0, 0), float(x), float(y)));
        // Vertices are stored row by row with 101 in a row, so at(3, 2) is entry 205. Neighbouring
        // squares share these vertices.
        auto at = [&](int x, int y) { return ids[y * (n + 1) + x]; };
        struct Tri {
            int c[3];
            int texture;
        };
        std::vector<Tri> tris;
        for (int y = 0; y < n; y++)
            for (int x = 0; x < n; x++) {
                int a = at(x, y), b = at(x, y + 1), c = at(x + 1, y + 1), d = at(x + 1, y);
                // Patches are 10 x 10 squares: square (35, 42) has 3 + 4 = 7 and gets texture 1,
                // while (35, 52) has 8 and gets 0.
                int texture = ((x / 10 + y / 10) % 7 == 0) ? 1 : 0;
                // The cut runs from a to c or from b to d; both ways keep the triangles clockwise
                // seen from above.
                if (random() % 2) {
                    tris.push_back({{a, b, c}, texture});
                    tris.push_back({{a, c, d}, texture});
                } else {
                    tris.push_back({{b, c, d}, texture});
                    tris.push_back({{b, d, a}, texture});
                }
            }
        std::shuffle(tris.begin(), tris.end(), random);
        int first = world.NumTriangles;
        for (const Tri& t : tris) {
            // Rotating the start vertex varies the stored order without changing the winding: r =
            // 1 turns (a, b, c) into (b, c, a).
            int r = int(random() % 3);
            Triangle(t.c[r], t.c[(r + 1) % 3], t.c[(r + 2) % 3], plane, t.texture);
        }
        Node(plane, first, int(tris.size()));
    }

    void Build()
    {
        SetTextures(world, kTextures);
        for (int i = 0; i < kCrates; i++) {
            Vec3 corner(
                double(random() % 20000), double(random() % 20000), double(random() % 2000));
            Crate(corner, float(32 + random() % 8 * 16));
        }
        Floor();
        // A balanced tree over the nodes.
        for (int i = 0; i < world.NumBspNodes; i++) {
            BspNode& node = world.BspNodes[i];
            node.pos_child = 2 * i + 1 < world.NumBspNodes ? 2 * i + 1 : -1;
            node.neg_child = 2 * i + 2 < world.NumBspNodes ? 2 * i + 2 : -1;
        }
    }
};

// Runs phases with their statistics going to /dev/null; returns the
// seconds they took.
template <typename Phases>
double Quietly(Phases phases)
{
    std::fflush(stdout);
    int saved = dup(STDOUT_FILENO);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    auto start = std::chrono::steady_clock::now();
    phases();
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    close(null);
    return seconds;
}

// The faces of every node's lists, each built by the plain scan alone, in
// the order in which MergeFaces places them.
void MergeFacesByScan(World& world)
{
    for (int n = 0; n < world.NumBspNodes; n++) {
        const BspNode node = world.BspNodes[n];
        BuildFacesByScan(world, node.start_front, node.num_front);
        BuildFacesByScan(world, node.start_agree, node.num_agree);
        BuildFacesByScan(world, node.start_disagree, node.num_disagree);
        BuildFacesByScan(world, node.start_back, node.num_back);
    }
}

// The same systems for the same triangles, the scan's before classifying.
bool SameSystems(const World& world, const ScannedSystems& scanned)
{
    if (world.NumTextureSystems != int(scanned.Systems.size()))
        return false;
    for (int i = 0; i < world.NumTextureSystems; i++) {
        const TextureSystem& a = world.TextureSystems[i];
        const TextureSystem& b = scanned.Systems[i];
        if (a.bad != b.bad || a.texture != b.texture || a.plane != b.plane || !SameBits(a.M, b.M) ||
            !SameBits(a.N, b.N) || !SameBits(a.P, b.P) || !SameBits(a.ambient, b.ambient))
            return false;
    }
    for (int i = 0; i < world.NumTriangles; i++)
        if (world.Triangles[i].texture_system != scanned.OfTriangle[i])
            return false;
    return true;
}

// The same faces and the triangles in the same order.
bool SameFaces(const World& a, const World& b)
{
    if (a.NumFaces != b.NumFaces)
        return false;
    for (int i = 0; i < a.NumTriangles; i++) {
        const Triangle& x = a.Triangles[i];
        const Triangle& y = b.Triangles[i];
        if (x.v1 != y.v1 || x.v2 != y.v2 || x.v3 != y.v3 || x.face != y.face)
            return false;
    }
    for (int i = 0; i < a.NumFaces; i++)
        if (a.Faces[i].Verts != b.Faces[i].Verts)
            return false;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    bool verify = argc > 1 && std::strcmp(argv[1], "--verify") == 0;
    LevelBuilder level;
    level.Build();
    World& indexed = level.world;
    std::printf("%d triangles, %d nodes, largest list %d triangles\n", indexed.NumTriangles,
                indexed.NumBspNodes, kFloorSquares * kFloorSquares * 2);
    // The plain scans start from copies: of the level as built, and of the
    // level once the indexed search has found its systems.
    World built, plain;
    if (verify)
        built = indexed;
    double systemSeconds = Quietly([&] {
        BuildTextureSystems(indexed);
        TriangleUvBounds(indexed);
    });
    if (verify)
        plain = indexed;
    double faceSeconds = Quietly([&] { MergeFaces(indexed); });
    std::printf("indexed: %.3f s (texture systems %.3f s, faces %.3f s), %d texture systems, %d "
                "faces\n",
                systemSeconds + faceSeconds, systemSeconds, faceSeconds, indexed.NumTextureSystems,
                indexed.NumFaces);
    if (!verify)
        return 0;
    ScannedSystems scanned;
    double scanSystemSeconds = Quietly([&] { scanned = ScanTextureSystems(built); });
    bool same = SameSystems(plain, scanned);
    double scanFaceSeconds = Quietly([&] { MergeFacesByScan(plain); });
    same = same && SameFaces(indexed, plain);
    std::printf("plain scan: %.3f s (texture systems %.3f s, faces %.3f s), %d texture systems, "
                "%d faces\n",
                scanSystemSeconds + scanFaceSeconds, scanSystemSeconds, scanFaceSeconds,
                int(scanned.Systems.size()), plain.NumFaces);
    std::printf("results %s\n", same ? "identical" : "DIFFER");
    return same ? 0 : 1;
}
