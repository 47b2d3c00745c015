/*
 * Builds one small level in memory from fixed values and turns it into a fixture through
 * NormalForm. The parts of the level refer to each other by position in their lists: faces name
 * vertices, planes, textures and texture systems, while nodes, poly entities and dimmer maps name
 * faces or other nodes. Inserting or reordering an entry therefore means renumbering whatever
 * points at it. Light bytes and corner colours are derived from a starting number per face, so
 * that the data of one face can be told from that of another.
 */
#include "litroom.h"

// Values wrap at 256 through the cast: a count of 3 from 250 in steps of 7 gives 250, 1, 8. A
// count of zero or less gives an empty vector.
std::vector<uint8_t> BytePattern(int count, int first, int step)
{
    std::vector<uint8_t> bytes;
    for (int i = 0; i < count; i++)
        bytes.push_back(static_cast<uint8_t>(first + i * step));
    return bytes;
}

namespace {

// Corner k gets three successive values from firstByte + 3 * k, so a floor starting at 10 has
// colours 10, 11, 12 and then 13, 14, 15. Its 2 by 3 light bytes run 10, 17, 24, 31, 38, 45.
LitFace RoomFace(int plane, int texture, int system, std::vector<int> wverts, int samplesU,
                 int samplesV, int firstByte)
{
    LitFace face;
    face.plane = plane;
    face.texture = texture;
    face.textureSystem = system;
    face.wverts = wverts;
    for (size_t k = 0; k < wverts.size(); k++) {
        int base = firstByte + static_cast<int>(k) * 3;
        face.colors.push_back({base, base + 1, base + 2});
    }
    face.samplesU = samplesU;
    face.samplesV = samplesV;
    face.lightBytes = BytePattern(samplesU * samplesV, firstByte, 7);
    return face;
}

} // namespace

LitLevel MakeLitRoom()
{
    LitLevel level;
    level.keptEntities = {
        KeptEntity({{"classname", "worldspawn"}, {"message", "lit room"}}),
        KeptEntity(
            {{"classname", "actor"}, {"origin", "1 2 3"}, {"health", "10"}, {"cast_shadows", "1"}}),
        KeptEntity({{"classname", "polyentity"},
                    {"polyentityindex", "0"},
                    {"origin", "4 5 6"},
                    {"name", "door"},
                    {"speed", "8"}}),
        KeptEntity({{"classname", "actor"},
                    {"origin", "7 8 9"},
                    {"health", "10"},
                    {"target", "door"},
                    {"rcv_shadows", "0"}}),
    };
    level.textures = {{"stone", 0}, {"dark wood", 1}};
    // The corners of a cube with side 64. Vertex k + 4 lies straight above vertex k.
    level.worldVertices = {{0, 0, 0},  {64, 0, 0},  {64, 64, 0},  {0, 64, 0},
                           {0, 0, 64}, {64, 0, 64}, {64, 64, 64}, {0, 64, 64}};
    level.planes = {{0, 0, 1, 0}, {0, 0, 1, 64}, {1, 0, 0, 0}, {0, 1, 0, 0}};

    LitTextureSystem good;
    good.M = {3, 0, 4};
    good.N = {0, 2, 0};
    good.P = {1, 2, 3};
    good.ambient = {12.9f, 0.5f, 255};
    LitTextureSystem bad;
    bad.bad = 1;
    bad.texture = 1;
    bad.M = {2, 0, 0};
    bad.N = {0, 0, 3};
    level.textureSystems = {good, bad};

    LitFace floor = RoomFace(0, 0, 0, {0, 1, 2, 3}, 2, 3, 10);
    floor.originU = 0.5f;
    floor.originV = -1.5f;
    floor.origin = {1, 2, 0.25f};
    // The corners run the opposite way round from the floor's.
    LitFace ceiling = RoomFace(1, 1, 1, {4, 7, 6, 5}, 4, 4, 40);
    ceiling.normalAgree = 0;
    ceiling.transparency = 5;
    LitFace wall = RoomFace(2, 0, 0, {0, 3, 7, 4}, 1, 1, 200);
    wall.transparency = 1024;
    LitFace triangle = RoomFace(3, 1, 1, {0, 1, 5}, 3, 2, 90);
    LitFace door = RoomFace(0, 0, 0, {1, 2, 6}, 2, 2, 150);
    level.faces = {floor, ceiling, wall, triangle, door};

    LitBspNode root;
    root.posChild = 1;
    root.negChild = 2;
    // Taken as pairs of start and count, the values cover faces 0 to 3, and the last one is the
    // sum 2 + 1 + 0 + 1 = 4. Face 4, the door, is left to the poly entity below.
    root.ranges = {0, 2, 2, 1, 3, 0, 3, 1, 4};
    root.faceRanges = {0, 2, 2, 1, 3, 0, 3, 1, 4};
    root.bbMin = {-12.5f, 0, 0};
    // 40000 is above 32767, the largest value of the int16 in which the map stores bounds.
    root.bbMax = {40000, 64, 64};
    root.bsCenter = {32, 32, 32};
    root.bsRadius = 55.4f;
    LitBspNode front;
    front.plane = 1;
    LitBspNode back;
    back.plane = 2;
    back.solid = 1;
    level.bspNodes = {root, front, back};
    level.polyEntities = {{4, 1}};

    level.dimmers = {"lamp", "flicker torch"};
    // Faces 0 and 3 both have 6 samples, hence 6 bytes in each pattern. The colours follow the
    // corners, four for the floor and three for the triangle, so a change to either face has to be
    // repeated here.
    level.dimmerMaps = {
        {0, 0, BytePattern(6, 1, 1), {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}}},
        {0, 3, BytePattern(6, 30, 2), {{21, 22, 23}, {24, 25, 26}, {27, 28, 29}}},
        {1, 3, BytePattern(6, 60, 3), {{31, 32, 33}, {34, 35, 36}, {37, 38, 39}}},
    };
    return level;
}

Tn3Fixture LitRoomFixture()
{
    return NormalForm(MakeLitRoom());
}
