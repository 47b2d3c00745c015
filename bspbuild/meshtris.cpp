/*
 * Turns the faces of one mesh into level triangles in two passes. The first gives each face its
 * plane, area and normal, drops the tiny ones and lists the rest by corner position. The second
 * builds the triangles, and must wait for the first because a smoothed corner normal can depend on
 * faces that come later. Planes and vertices are shared across the whole level, but smoothing
 * stays within one mesh, since the frames and the corner lists are local to the call.
 */
#include "meshtris.h"

#include "numform.h"
#include "planes.h"

#include <cstdio>
#include <cstring>
#include <unordered_map>

namespace {

// What a face contributes to the normals of its corners.
struct FaceFrame {
    // When set, plane stays -1 and must not be used as an index.
    bool dropped = false;
    Vec3 normal; // unit front normal
    double area = 0.0;
    int plane = -1;
    // 1 when the stored plane normal points to the face's front, 0 when it points the other way.
    int agree = 1;
};

// Compares exact bits, so corners that differ in the last digit are different positions and are
// not smoothed together.
struct PositionKey {
    uint64_t bits[3];
    bool operator==(const PositionKey& other) const
    {
        return memcmp(bits, other.bits, sizeof bits) == 0;
    }
};
struct PositionKeyHash {
    size_t operator()(const PositionKey& key) const
    {
        // Each coordinate has its own multiplier, so that positions with swapped coordinates tend
        // to hash apart. A collision costs only time, because equality compares all the bits.
        return static_cast<size_t>(key.bits[0] * 0x9e3779b97f4a7c15ull ^
                                   key.bits[1] * 0xc2b2ae3d27d4eb4full ^
                                   key.bits[2] * 0x165667b19e3779f9ull);
    }
};

PositionKey KeyOf(const Vec3& p)
{
    PositionKey key;
    Vec3 q = p + Vec3{0.0, 0.0, 0.0}; // one zero for +0 and -0
    memcpy(&key.bits[0], &q.x, 8);
    memcpy(&key.bits[1], &q.y, 8);
    memcpy(&key.bits[2], &q.z, 8);
    return key;
}

void ReportDegenerate(BspLevel& level, const MeshInput& mesh, const MeshFace& face)
{
    // The count runs over the whole level, not per mesh. The tenth message is followed by the
    // closing line, and from the eleventh face on only the count grows.
    int count = ++level.stats.degenerate;
    if (count <= MAX_DEGENERATE_MESSAGES)
        printf(
            "Dropped degenerate triangle: entity %s, faces row %d\n", mesh.name.c_str(), face.row);
    if (count == MAX_DEGENERATE_MESSAGES)
        printf("No more degenerate triangle messages will be printed\n");
}

FaceFrame FrameOf(BspLevel& level, const MeshInput& mesh, const MeshFace& face)
{
    FaceFrame frame;
    const Vec3& p0 = mesh.positions[face.corner[0]];
    Vec3 cross = TriangleCross(p0, mesh.positions[face.corner[1]], mesh.positions[face.corner[2]]);
    double length = Length(cross);
    frame.area = 0.5 * length;
    // Right-angled legs of 0.04 give an area of 0.0008 and the face is dropped, while legs of 0.05
    // give 0.00125 and it stays. This test also keeps a zero length out of the division below.
    if (frame.area < DEGENERATE_AREA) {
        frame.dropped = true;
        return frame;
    }
    frame.normal = cross * (1.0 / length);
    // Stored planes have their largest normal component positive. A face with normal (0, 0, -1) at
    // z = 8 has the offset -8, and is stored as (0, 0, 1) with offset 8 and agree 0.
    frame.plane = FindOrAddPlane(level, frame.normal, Dot(frame.normal, p0), &frame.agree);
    return frame;
}

// Faces of the mesh that touch each corner position, in face order.
using CornerFaces = std::unordered_map<PositionKey, std::vector<int>, PositionKeyHash>;

// The corner's normal: for a face in smoothing group 0 its plane's normal,
// otherwise the area-weighted average of the normals of the faces at the
// corner's position that share a smoothing-group bit with it.
Vec3 CornerNormal(const BspLevel& level, const MeshInput& mesh,
                  const std::vector<FaceFrame>& frames, const CornerFaces& cornerFaces,
                  int faceIndex, int corner)
{
    const MeshFace& face = mesh.faces[faceIndex];
    const FaceFrame& frame = frames[faceIndex];
    const BspPlane& plane = level.planes[frame.plane];
    // Turns the stored normal back to the face's own side.
    Vec3 flat = frame.agree ? plane.normal : plane.normal * -1.0;
    if (face.smoothing_group == 0)
        return flat;
    Vec3 sum;
    // The face must not have been dropped: only then is its corner position in the map. Its own
    // index is in the list too, so it takes part in the average.
    for (int other : cornerFaces.at(KeyOf(mesh.positions[face.corner[corner]]))) {
        const FaceFrame& otherFrame = frames[other];
        // Groups are bit masks: 3 and 2 share a bit and smooth together, 1 and 2 do not.
        if (otherFrame.dropped || (mesh.faces[other].smoothing_group & face.smoothing_group) == 0)
            continue;
        // Area 3 facing (0, 0, 1) and area 1 facing (1, 0, 0) sum to (1, 0, 3), which scales to
        // about (0.316, 0, 0.949).
        sum = sum + otherFrame.normal * otherFrame.area;
    }
    double length = Length(sum);
    // Faces that cancel out (a fold back on itself) leave the flat normal.
    if (length < 1e-12)
        return flat;
    // Rounded before the vertex lookup, so that normals equal in the file also share one vertex.
    return SnapToWritten(sum * (1.0 / length));
}

} // namespace

void AddMeshTriangles(BspLevel& level, const MeshInput& mesh)
{
    int count = static_cast<int>(mesh.faces.size());
    std::vector<FaceFrame> frames(count);
    CornerFaces cornerFaces;
    for (int f = 0; f < count; f++) {
        const MeshFace& face = mesh.faces[f];
        frames[f] = FrameOf(level, mesh, face);
        if (frames[f].dropped) {
            ReportDegenerate(level, mesh, face);
            continue;
        }
        for (int k = 0; k < 3; k++) {
            std::vector<int>& list = cornerFaces[KeyOf(mesh.positions[face.corner[k]])];
            // Faces are visited in rising order, so f could only be the last entry already.
            // Listing it twice would count its area twice in the average.
            if (list.empty() || list.back() != f)
                list.push_back(f);
        }
    }
    for (int f = 0; f < count; f++) {
        if (frames[f].dropped)
            continue;
        const MeshFace& face = mesh.faces[f];
        BspTriangle tri;
        // The BSP file wants corners clockwise seen from the front: the
        // host's order reversed.
        static const int outCorner[3] = {0, 2, 1};
        for (int k = 0; k < 3; k++) {
            // Position, normal and texture coordinates all use this one index, so they stay
            // together when the order is reversed.
            int corner = outCorner[k];
            BspVertex vertex;
            vertex.pos = mesh.positions[face.corner[corner]];
            vertex.normal = CornerNormal(level, mesh, frames, cornerFaces, f, corner);
            vertex.tu = face.u[corner];
            vertex.tv = face.v[corner];
            vertex.texture = face.texture;
            tri.v[k] = FindOrAddVertex(level, vertex);
        }
        tri.plane = frames[f].plane;
        tri.normal_agree = frames[f].agree;
        tri.texture = face.texture;
        tri.smoothing_group = face.smoothing_group;
        tri.entity_index = mesh.entityIndex;
        tri.cast_shadows = mesh.castShadows;
        tri.rcv_shadows = mesh.rcvShadows;
        tri.ambient = face.ambient;
        tri.area = frames[f].area;
        level.triangles.push_back(tri);
    }
}
