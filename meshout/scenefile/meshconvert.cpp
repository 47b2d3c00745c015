/*
 * Merges the triangles of several importer meshes into one host mesh and derives its smoothing
 * groups. ConvertMeshParts welds positions, offsets texture indices and collects three normals for
 * each kept face, then AssignSmoothingGroups reads them in the same face order. That second step
 * marks the smooth faces, joins them into patches with union-find, and gives out group bits
 * greedily so that touching patches differ while bits last.
 */
#include "meshconvert.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <numeric>
#include <set>

namespace {

// Corner normals closer to the face normal than this count as the face's
// own (cosine of about 0.8 degrees).
constexpr float kFlatCosine = 0.9999f;
// Normals are compared after rounding to this many steps per unit, so
// that the copies of one normal on split vertices meet.
constexpr float kNormalSteps = 10000.0f;
constexpr int kSmoothingBits = 32;

using PositionKey = std::array<uint32_t, 3>;
using NormalKey = std::array<long, 3>;

// Compares bit patterns, so only exactly equal coordinates weld; there is no tolerance.
PositionKey KeyOf(const Point3& p)
{
    PositionKey key;
    // Positive and negative zero are one position.
    float c[3] = {p.x + 0.0f, p.y + 0.0f, p.z + 0.0f};
    for (int i = 0; i < 3; ++i)
        memcpy(&key[i], &c[i], sizeof(uint32_t));
    return key;
}

// The unnamed bool only selects this overload. A component of 0.70711 becomes 7071.
NormalKey KeyOf(const Point3& n, bool)
{
    return {std::lround(n.x * kNormalSteps), std::lround(n.y * kNormalSteps),
            std::lround(n.z * kNormalSteps)};
}

Point3 ToPoint(const aiVector3D& v)
{
    return Point3(v.x, v.y, v.z);
}

// Union-find over faces.
int Find(std::vector<int>& parent, int i)
{
    // Each step points i at its grandparent, which shortens later searches.
    while (parent[i] != i)
        i = parent[i] = parent[parent[i]];
    return i;
}

void Unite(std::vector<int>& parent, int a, int b)
{
    a = Find(parent, a);
    b = Find(parent, b);
    // The smaller root wins, so a patch is identified by its lowest face number.
    if (a != b)
        parent[std::max(a, b)] = std::min(a, b);
}

} // namespace

Mesh ConvertMeshParts(const std::vector<MeshPart>& parts, const Matrix3& toHost)
{
    Mesh mesh;
    std::map<PositionKey, int> welded;
    std::vector<Face> faces;
    std::vector<TextureFace> tvFaces;
    std::vector<Point3> cornerNormals;
    bool textured = std::any_of(
        parts.begin(), parts.end(), [](const MeshPart& p) { return p.mesh->HasTextureCoords(0); });
    // A part without texture coordinates maps every corner to one vertex.
    int untexturedVertex = -1;
    for (const MeshPart& part : parts) {
        const aiMesh* m = part.mesh;
        // Texture vertices are copied whole and unwelded, so a corner's index only needs the
        // part's offset: after a part with 4 of them, index 2 becomes 6.
        int tvBase = static_cast<int>(mesh.tVerts.size());
        if (textured && m->HasTextureCoords(0)) {
            for (unsigned v = 0; v < m->mNumVertices; ++v)
                mesh.tVerts.push_back(ToPoint(m->mTextureCoords[0][v]));
        } else if (textured && untexturedVertex < 0) {
            untexturedVertex = tvBase;
            mesh.tVerts.push_back(Point3());
        }
        for (unsigned f = 0; f < m->mNumFaces; ++f) {
            const aiFace& source = m->mFaces[f];
            // Skipping before any corner is stored keeps faces, tvFaces and cornerNormals in step.
            if (source.mNumIndices != 3)
                continue;
            Face face;
            TextureFace tvFace;
            face.mtlIndex = static_cast<MtlIndex>(part.mtlIndex);
            for (int k = 0; k < 3; ++k) {
                unsigned index = source.mIndices[k];
                Point3 p = VectorTransform(toHost, ToPoint(m->mVertices[index]));
                // emplace keeps an existing entry, so found->second is either the earlier vertex's
                // number or that of the one about to be appended.
                auto [found, added] = welded.emplace(KeyOf(p), static_cast<int>(mesh.verts.size()));
                if (added)
                    mesh.verts.push_back(p);
                face.v[k] = static_cast<DWORD>(found->second);
                if (textured)
                    tvFace.t[k] =
                        static_cast<DWORD>(m->HasTextureCoords(0) ? tvBase + static_cast<int>(index)
                                                                  : untexturedVertex);
                // A zero normal means none was given; AssignSmoothingGroups ignores it, so a mesh
                // without normals comes out flat.
                cornerNormals.push_back(m->HasNormals() ? Normalize(VectorTransform(
                                                              toHost, ToPoint(m->mNormals[index])))
                                                        : Point3());
            }
            faces.push_back(face);
            tvFaces.push_back(tvFace);
        }
    }
    mesh.numVerts = static_cast<int>(mesh.verts.size());
    mesh.numTVerts = static_cast<int>(mesh.tVerts.size());
    mesh.faces = faces;
    mesh.numFaces = static_cast<int>(faces.size());
    if (textured)
        mesh.tvFace = tvFaces;
    AssignSmoothingGroups(mesh, cornerNormals);
    return mesh;
}

void AssignSmoothingGroups(Mesh& mesh, const std::vector<Point3>& cornerNormals)
{
    int n = mesh.numFaces;
    std::vector<bool> smooth(n, false);
    for (int f = 0; f < n; ++f) {
        const Face& face = mesh.faces[f];
        Point3 a = mesh.verts[face.v[0]], b = mesh.verts[face.v[1]], c = mesh.verts[face.v[2]];
        Point3 normal = Normalize(CrossProd(b - a, c - b));
        for (int k = 0; k < 3; ++k) {
            const Point3& corner = cornerNormals[3 * f + k];
            // One corner that departs from the face normal is enough to make the whole face
            // smooth.
            if (corner.Length() > 0.0f && DotProd(corner, normal) < kFlatCosine)
                smooth[f] = true;
        }
    }
    // Smooth faces that share a vertex and its normal form one patch.
    std::vector<int> parent(n);
    std::iota(parent.begin(), parent.end(), 0);
    std::map<std::pair<DWORD, NormalKey>, int> firstFace;
    for (int f = 0; f < n; ++f) {
        if (!smooth[f])
            continue;
        for (int k = 0; k < 3; ++k) {
            auto key = std::make_pair(mesh.faces[f].v[k], KeyOf(cornerNormals[3 * f + k], true));
            auto [found, added] = firstFace.emplace(key, f);
            // The first face seen with this vertex and normal stands for the patch, and later ones
            // join it.
            if (!added)
                Unite(parent, f, found->second);
        }
    }
    // Patches that touch at a vertex must not share a group, or the edge
    // between them would be smoothed over: each takes the lowest bit that
    // none of its neighbours already holds.
    std::vector<std::vector<int>> facesAtVertex(mesh.numVerts);
    for (int f = 0; f < n; ++f)
        if (smooth[f])
            for (DWORD v : mesh.faces[f].v)
                facesAtVertex[v].push_back(f);
    std::map<int, std::set<int>> neighbours;
    for (const std::vector<int>& around : facesAtVertex)
        for (int f : around)
            for (int g : around) {
                // The unions are done by now, so the roots are final. Both orders of each pair
                // occur, which makes the relation symmetric.
                int pf = Find(parent, f), pg = Find(parent, g);
                if (pf != pg)
                    neighbours[pf].insert(pg);
            }
    std::map<int, int> bitOf;
    for (int f = 0; f < n; ++f) {
        if (!smooth[f])
            continue;
        int patch = Find(parent, f);
        if (bitOf.count(patch))
            continue;
        // Only neighbours that already have a bit count: with bits 0 and 2 held, taken is 5 and
        // this patch gets bit 1.
        uint32_t taken = 0;
        for (int other : neighbours[patch]) {
            auto bit = bitOf.find(other);
            if (bit != bitOf.end())
                taken |= 1u << bit->second;
        }
        int bit = 0;
        // The bound is tested first because shifting a 32-bit value by 32 is undefined.
        while (bit < kSmoothingBits && (taken & (1u << bit)))
            ++bit;
        // With all 32 bits taken a bit is reused, so this patch then shares one with a neighbour.
        bitOf[patch] = bit < kSmoothingBits ? bit : static_cast<int>(bitOf.size()) % kSmoothingBits;
    }
    for (int f = 0; f < n; ++f)
        mesh.faces[f].smoothingGroup = smooth[f] ? 1u << bitOf[Find(parent, f)] : 0u;
}
