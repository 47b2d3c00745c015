// Face building: the triangles of each of a node's four lists merged into
// convex polygons that share one texture system and surface attributes.
#pragma once

#include "world.h"

// A face grows only while its vertex loop is shorter than this.
constexpr int MAX_FACE_VERTS = 64;

// Builds and merges the faces of every node, sets each node's face ranges
// and SubtreeFaces, and prints the face count. With useIndex 0 the merge
// candidates are found by the plain scan; both ways give the same faces.
void MergeFaces(World& world, int useIndex = 1);

// Builds the faces of triangles first .. first + count - 1, appending them
// to Faces and reordering the triangles so that each face's lie together.
// Returns the first face and the number built.
FaceRange BuildFaces(World& world, int first, int count, int useIndex = 1);

// 1 when the corner at vertex b, between a before it and c after it, is not
// reflex seen from the side n points to. A zero-length edge fails.
int IsConvexCorner(const World& world, int a, int b, int c, const Vec3& n);
