// Face building: the triangles of each of a node's four lists merged into
// convex polygons that share one texture system and surface attributes.
#pragma once

#include "world.h"

// A face grows only while its vertex loop is shorter than this.
constexpr int kMaxFaceVerts = 64;

// Builds and merges the faces of every node, sets each node's face ranges
// and SubtreeFaces, and prints the face count.
void MergeFaces(World& world);

// Builds the faces of triangles first .. first + count - 1, appending them
// to Faces and reordering the triangles so that each face's lie together.
// Returns the first face and the number built. A face grows by passes over
// the list's remaining triangles in order; in a long list an index of the
// triangles' edges leads each pass to the ones that can merge.
FaceRange BuildFaces(World& world, int first, int count);

// BuildFaces making every pass the plain scan, whatever the list's length:
// the reference the indexed passes are checked against, giving the same
// faces.
FaceRange BuildFacesByScan(World& world, int first, int count);

// 1 when the corner at vertex b, between a before it and c after it, is not
// reflex seen from the side n points to. A zero-length edge fails.
int IsConvexCorner(const World& world, int a, int b, int c, const Vec3& n);
