/*
 * Builds the room as a BSP of single-plane nodes: each rectangle of a table becomes a plane, four
 * vertices, two triangles and a node, and the nodes form one chain through pos_child. Each node
 * names its successor by index before that successor exists, so the quads must be added in table
 * order to a fixture that has no nodes yet. The optional sliver is then hung on the chain's last
 * node, and the three light entities come last.
 */
#include "litroom.h"

#include <cmath>
#include <string>

namespace {

using namespace litroom;

// A rectangle with corners o, o + b, o + a + b, o + a: clockwise seen from
// the side a x b points to, which is its front.
struct Quad {
    float o[3], a[3], b[3];
};

// The exact test against zero suits these quads because their edges run along the axes, which
// leaves the other two components of the normal at zero. A tilted normal would give its first
// nonzero axis, not its largest.
int NormalAxis(const float n[3])
{
    for (int i = 0; i < 3; i++)
        if (n[i] != 0)
            return i;
    return 2;
}

// Adds the quad as a plane, four vertices, two triangles and one node.
void AddQuad(BspFixture& fixture, const Quad& q, int nodeCount, int index)
{
    // The facing is a x b, so swapping a and b turns the quad round. For the floor, (256, 0, 0) x
    // (0, 256, 0) is (0, 0, 65536), scaled below to (0, 0, 1); parallel edges would leave a length
    // of zero to divide by.
    float n[3] = {q.a[1] * q.b[2] - q.a[2] * q.b[1], q.a[2] * q.b[0] - q.a[0] * q.b[2],
                  q.a[0] * q.b[1] - q.a[1] * q.b[0]};
    float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (float& c : n)
        c /= length;
    float d = n[0] * q.o[0] + n[1] * q.o[1] + n[2] * q.o[2];
    int plane = fixture.AddPlane(n[0], n[1], n[2], d);
    int axis = NormalAxis(n);
    // The texture axes are the two that are not the normal's, in order: y and z for an x wall, x
    // and z for a y wall, x and y for the floor.
    int uAxis = axis == 0 ? 1 : 0;
    int vAxis = axis == 2 ? 1 : 2;
    const float steps[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}}; // (a, b) multiples
    FixtureVertex corners[4];
    for (int c = 0; c < 4; c++) {
        const float* s = steps[c];
        FixtureVertex& v = corners[c];
        float p[3];
        for (int i = 0; i < 3; i++)
            p[i] = q.o[i] + s[0] * q.a[i] + s[1] * q.b[i];
        v.x = p[0];
        v.y = p[1];
        v.z = p[2];
        v.nx = n[0];
        v.ny = n[1];
        v.nz = n[2];
        v.tu = p[uAxis] / 64;
        v.tv = p[vAxis] / 64;
    }
    FixtureTriangle t;
    t.plane = plane;
    t.ambient[0] = t.ambient[1] = t.ambient[2] = kAmbient;
    int start = fixture.AddQuad(corners, t);
    FixtureNode node;
    node.plane = plane;
    // The last quad ends the chain with -1 and no children; with 11 faces that is index 10.
    node.pos_child = index + 1 < nodeCount ? index + 1 : -1;
    node.num_children = index + 1 < nodeCount ? 1 : 0;
    node.start_front = node.start_agree = node.start_disagree = node.start_back = start;
    node.num_agree = 2;
    // Every node carries the same sphere about the room's centre (128, 128, 64). The corners are
    // 192 away, so a radius of 400 holds the whole room.
    node.bs_center[0] = node.bs_center[1] = kSize / 2;
    node.bs_center[2] = kHeight / 2;
    node.bs_radius = 400;
    fixture.AddNode(node);
}

std::string Pair(float a, float b)
{
    return std::to_string(a) + " " + std::to_string(b);
}

} // namespace

// The sliver: corners (40, 40), (90, 40) and (90, 40) again at height 30.
static void AddSliver(BspFixture& fixture)
{
    int plane = fixture.AddPlane(0, 0, 1, 30);
    const float corners[3][2] = {{40, 40}, {90, 40}, {90, 40}};
    int first = -1;
    for (const auto& c : corners) {
        FixtureVertex v;
        v.x = c[0];
        v.y = c[1];
        v.z = 30;
        v.nz = 1;
        v.tu = c[0] / 64;
        v.tv = c[1] / 64;
        int vertex = fixture.AddVertex(v);
        if (first < 0)
            first = vertex;
    }
    FixtureTriangle t;
    // Corners two and three are separate vertices at one point, so the triangle has three distinct
    // indices but no area. Its plane and normal are given outright because its edges could not
    // yield them.
    t.v1 = first;
    t.v2 = first + 1;
    t.v3 = first + 2;
    t.plane = plane;
    int start = int(fixture.triangles.size());
    fixture.AddTriangle(t);
    // Read before AddNode, the node count is the index the sliver's node is about to get: 11 after
    // the room's 11 quads.
    fixture.nodes.back().pos_child = int(fixture.nodes.size());
    fixture.nodes.back().num_children = 1;
    // The copy keeps the bounding sphere but also the link just set, which would make the sliver
    // its own child; hence the reset of pos_child and num_children.
    FixtureNode node = fixture.nodes.back();
    node.plane = plane;
    node.pos_child = -1;
    node.num_children = 0;
    node.start_front = node.start_agree = node.start_disagree = node.start_back = start;
    node.num_agree = 1;
    fixture.AddNode(node);
}

void BuildLitRoom(BspFixture& fixture, bool withSliver)
{
    const float S = kSize, H = kHeight, s = kBoxSide;
    const float* m = kBoxMin;
    const Quad quads[kFaces] = {
        {{0, 0, 0}, {S, 0, 0}, {0, S, 0}},              // floor, +z
        {{0, 0, 0}, {0, S, 0}, {0, 0, H}},              // west wall, +x
        {{S, 0, 0}, {0, 0, H}, {0, S, 0}},              // east wall, -x
        {{0, 0, 0}, {0, 0, H}, {S, 0, 0}},              // south wall, +y
        {{0, S, 0}, {S, 0, 0}, {0, 0, H}},              // north wall, -y
        {{m[0], m[1], m[2] + s}, {s, 0, 0}, {0, s, 0}}, // box top, +z
        {{m[0], m[1], m[2]}, {0, s, 0}, {s, 0, 0}},     // box bottom, -z
        {{m[0], m[1], m[2]}, {0, 0, s}, {0, s, 0}},     // box west, -x
        {{m[0] + s, m[1], m[2]}, {0, s, 0}, {0, 0, s}}, // box east, +x
        {{m[0], m[1], m[2]}, {s, 0, 0}, {0, 0, s}},     // box south, -y
        {{m[0], m[1] + s, m[2]}, {0, 0, s}, {s, 0, 0}}, // box north, +y
    };
    fixture.AddTexture("room");
    for (int i = 0; i < kFaces; i++)
        AddQuad(fixture, quads[i], kFaces, i);
    if (withSliver)
        AddSliver(fixture);
    FixtureKeys omni = OmniLightKeys(kOmniOrigin, kOmniColor, 1);
    omni.push_back({"attenuation", Pair(kOmniRange, kOmniRange)});
    fixture.AddEntity(omni);
    const float down[3] = {0, 0, -1};
    FixtureKeys spot = SpotLightKeys(kSpotOrigin, kSpotColor, 1, down, kSpotCone, kSpotCone);
    spot.push_back({"attenuation", Pair(kSpotRange, kSpotRange)});
    fixture.AddEntity(spot);
    FixtureKeys dimmer = OmniLightKeys(kDimmerOrigin, kDimmerColor, 1, "dim_lamp");
    dimmer.push_back({"attenuation", Pair(kDimmerRange, kDimmerRange)});
    fixture.AddEntity(dimmer);
}
