// Builds small BSP table files in code for lixbake's tests: textures,
// vertices, planes, triangles, nodes, lights and other entities, written
// through the table writer.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct FixtureVertex {
    float x = 0, y = 0, z = 0;
    float nx = 0, ny = 0, nz = 0;
    float tu = 0, tv = 0;
    int texture = 0;
};

struct FixtureTriangle {
    int v1 = 0, v2 = 0, v3 = 0;
    int plane = 0;
    int texture = 0;
    int normal_agree = 1;
    int smoothing_group = 0;
    float area = 0;
    int entity_index = -1;
    int cast_shadows = 1, rcv_shadows = 1, transparency = 0, lightmapvalue = 1;
    float ambient[3] = {0, 0, 0};
};

struct FixtureNode {
    int pos_child = -1, neg_child = -1, plane = 0, solid = 0;
    float bb_min[3] = {0, 0, 0}, bb_max[3] = {0, 0, 0};
    float bs_center[3] = {0, 0, 0}, bs_radius = 0;
    int start_front = 0, num_front = 0, start_agree = 0, num_agree = 0;
    int start_disagree = 0, num_disagree = 0, start_back = 0, num_back = 0;
    int num_children = 0;
};

// Key-value pairs of an entity, in order.
using FixtureKeys = std::vector<std::pair<std::string, std::string>>;

// Keys of a point light; name empty for none.
FixtureKeys OmniLightKeys(const float origin[3], const float color[3], float intensity,
                          const std::string& name = "");
// Keys of a spot light with direction and cone angles in degrees.
FixtureKeys SpotLightKeys(const float origin[3], const float color[3], float intensity,
                          const float direction[3], float hotspot, float falloff,
                          const std::string& name = "");

class BspFixture {
public:
    BspFixture();

    int AddTexture(const std::string& name, int transparent = 0);
    int AddVertex(const FixtureVertex& vertex);
    int AddPlane(float nx, float ny, float nz, float nDotp);
    int AddTriangle(const FixtureTriangle& triangle);
    int AddNode(const FixtureNode& node);
    // Adds the four corners of a quad, in loop order, and its two
    // triangles, (0, 1, 2) and (0, 2, 3), each a copy of triangle with those
    // corners; returns the first triangle's index.
    int AddQuad(const FixtureVertex (&corners)[4], const FixtureTriangle& triangle);
    // Another entity (a light, or one kept for the output), after those
    // added before it. The "bsp" entity comes first unless moved.
    void AddEntity(const FixtureKeys& keys);

    // The "bsp" entity's keys ("version" 3 to begin with): set or remove.
    void SetBspKey(const std::string& key, const std::string& value);
    void RemoveBspKey(const std::string& key);
    // Writes the "bsp" entity after the first `position` other entities,
    // or not at all with -1.
    void SetBspPosition(int position) { bspPosition_ = position; }
    // Leaves a column (of "textures", "vertices", "planes", "triangles",
    // "BspNodes") out of the file.
    void OmitColumn(const std::string& table, const std::string& column);

    // Writes the table file.
    void Write(const std::string& path) const;

    std::vector<FixtureVertex> vertices;
    std::vector<FixtureTriangle> triangles;
    std::vector<FixtureNode> nodes;

private:
    struct TextureRow {
        std::string name;
        int transparent;
    };
    struct PlaneRow {
        float n[4];
    };

    bool Omitted(const std::string& table, const std::string& column) const;

    std::vector<TextureRow> textures_;
    std::vector<PlaneRow> planes_;
    FixtureKeys bspKeys_;
    std::vector<FixtureKeys> entities_;
    int bspPosition_ = 0;
    std::vector<std::pair<std::string, std::string>> omitted_;
};

// A vertex on the floor plane z = 0 at (x, y), facing +z, u = x / 64 and
// v = y / 64, texture 0; returns its index.
int AddFloorVertex(BspFixture& fixture, float x, float y);

// One floor square of 64 units at the origin, facing +z, u = x / 64 and
// v = y / 64: texture "floor", one plane, four vertices, two triangles and
// one node holding them as agreeing.
void AddFloorSquare(BspFixture& fixture);

// The floor square lit by one point light 100 units above it: a valid
// level of one face.
BspFixture ValidSquare();

// A closed box room, 512 x 512 x 256, its six walls facing inwards with two
// triangles each on two textures, one node per wall in a chain, three
// lights (one of them named for a dimmer) and two kept entities.
void BuildSampleRoom(BspFixture& fixture);
