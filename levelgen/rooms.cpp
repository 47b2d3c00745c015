#include "level.h"
#include "meshbuild.h"

#include <cstdint>
#include <string>

namespace {

const double INTERIOR = ROOM_TILES * TILE_SIZE;
const double DOOR_START = DOOR_FIRST_TILE * TILE_SIZE; // along the wall, from the interior corner
const double DOOR_END = (DOOR_FIRST_TILE + DOOR_TILES) * TILE_SIZE;

// Half the width of a pillar's flat sides and the reach of its axis sides;
// with its centre on a tile centre, the axis sides lie on tile edges.
constexpr double PILLAR_REACH = 32.0;
constexpr double PILLAR_HALF_SIDE = 12.0;
constexpr int PILLAR_TILE = 2;

// Tiles that may hold a crate: clear of the pillar and of the doorways.
const int CRATE_SLOTS[][2] = {{5, 1}, {1, 5}, {5, 5}, {4, 2}, {1, 1}, {2, 5}};
constexpr int NUM_CRATE_SLOTS = 6;

const Surface FLOOR{"floor_tile", 0, 0.08};
const Surface CEILING{"ceiling_panel", 0, 0.08};
const Surface WALL{"wall_brick", 0, 0.08};
const Surface PILLAR{"pillar_stone", 1, 0.08};
const Surface CRATE{"crate_wood", 0, 0.05};
const Surface DOOR{"door_metal", 0, 0.05};

// A fixed mix of the room's place, for the choices that vary between rooms.
uint32_t RoomHash(int column, int row)
{
    uint32_t h = static_cast<uint32_t>(column) * 73856093u ^ static_cast<uint32_t>(row) * 19349663u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    return h ^ (h >> 15);
}

std::string RoomName(const char* kind, int column, int row)
{
    return std::string(kind) + "_" + std::to_string(column) + "_" + std::to_string(row);
}

// A wall of the room along axis `along` (0 x, 1 y) at coordinate `at` of the
// other axis, facing `sign`; with a doorway, the tiles of the opening stay out.
void AddWall(GenMesh& mesh, const Vec3& o, int along, double at, int sign, bool doorway)
{
    int axis = 1 - along;
    auto span = [&](double s0, double s1, double z0, double z1) {
        Vec3 lo = o, hi = o;
        (along == 0 ? lo.x : lo.y) += s0;
        (along == 0 ? hi.x : hi.y) += s1;
        lo.z = z0;
        hi.z = z1;
        AddTiledRect(mesh, axis, at, lo, hi, sign, TILE_SIZE, WALL);
    };
    if (!doorway) {
        span(0.0, INTERIOR, 0.0, ROOM_HEIGHT);
        return;
    }
    span(0.0, DOOR_START, 0.0, ROOM_HEIGHT);
    span(DOOR_START, DOOR_END, DOOR_HEIGHT, ROOM_HEIGHT);
    span(DOOR_END, INTERIOR, 0.0, ROOM_HEIGHT);
}

// The tunnel through the wall on the +x side (along 1) or +y side (along 0)
// of the room: floor, lintel and the two jambs.
void AddPassage(GenMesh& mesh, const Vec3& o, int across)
{
    int along = 1 - across;
    Vec3 lo = o, hi = o;
    (across == 0 ? lo.x : lo.y) += INTERIOR;
    (across == 0 ? hi.x : hi.y) += INTERIOR + WALL_THICKNESS;
    (along == 0 ? lo.x : lo.y) += DOOR_START;
    (along == 0 ? hi.x : hi.y) += DOOR_END;
    hi.z = DOOR_HEIGHT;
    AddTiledRect(mesh, 2, 0.0, lo, hi, +1, TILE_SIZE, FLOOR);
    AddTiledRect(mesh, 2, DOOR_HEIGHT, lo, hi, -1, TILE_SIZE, CEILING);
    AddTiledRect(mesh, along, along == 0 ? lo.x : lo.y, lo, hi, +1, TILE_SIZE, WALL);
    AddTiledRect(mesh, along, along == 0 ? hi.x : hi.y, lo, hi, -1, TILE_SIZE, WALL);
}

GenNode RoomMesh(const LevelSettings& settings, int column, int row)
{
    Vec3 o = RoomOrigin(column, row);
    GenNode node = MeshNode(NodeKind::WorldMesh, RoomName("ROOM", column, row),
                            {o.x + INTERIOR / 2, o.y + INTERIOR / 2, 0.0});
    GenMesh& mesh = node.mesh;
    Vec3 top{o.x + INTERIOR, o.y + INTERIOR, ROOM_HEIGHT};
    AddTiledRect(mesh, 2, 0.0, o, top, +1, TILE_SIZE, FLOOR);
    AddTiledRect(mesh, 2, ROOM_HEIGHT, o, top, -1, TILE_SIZE, CEILING);
    bool west = column > 0, east = column + 1 < settings.columns;
    bool south = row > 0, north = row + 1 < settings.rows;
    AddWall(mesh, o, 1, o.x, +1, west);
    AddWall(mesh, o, 1, o.x + INTERIOR, -1, east);
    AddWall(mesh, o, 0, o.y, +1, south);
    AddWall(mesh, o, 0, o.y + INTERIOR, -1, north);
    if (east)
        AddPassage(mesh, o, 0);
    if (north)
        AddPassage(mesh, o, 1);
    return node;
}

GenNode PillarMesh(int column, int row)
{
    Vec3 o = RoomOrigin(column, row);
    double cx = o.x + (PILLAR_TILE + 0.5) * TILE_SIZE, cy = o.y + (PILLAR_TILE + 0.5) * TILE_SIZE;
    GenNode node = MeshNode(NodeKind::WorldMesh, RoomName("PILLAR", column, row), {cx, cy, 0.0});
    const double r = PILLAR_REACH, s = PILLAR_HALF_SIDE;
    std::vector<Vec3> ring = {{cx + r, cy - s, 0}, {cx + r, cy + s, 0}, {cx + s, cy + r, 0},
                              {cx - s, cy + r, 0}, {cx - r, cy + s, 0}, {cx - r, cy - s, 0},
                              {cx - s, cy - r, 0}, {cx + s, cy - r, 0}};
    AddPrismSides(node.mesh, ring, 0.0, ROOM_HEIGHT, PILLAR);
    return node;
}

GenNode CrateMesh(int column, int row, int k)
{
    Vec3 o = RoomOrigin(column, row);
    int tx = 0, ty = 0;
    CrateTile(column, row, k, &tx, &ty);
    // Every third crate of the level stands two tiles tall.
    double height = ((RoomHash(column, row) >> (k + 4)) % 3 == 0 ? 2 : 1) * TILE_SIZE;
    Vec3 lo{o.x + tx * TILE_SIZE, o.y + ty * TILE_SIZE, 0.0};
    Vec3 hi{lo.x + TILE_SIZE, lo.y + TILE_SIZE, height};
    GenNode node =
        MeshNode(NodeKind::WorldMesh, RoomName("CRATE", column, row) + "_" + std::to_string(k),
                 {lo.x + TILE_SIZE / 2, lo.y + TILE_SIZE / 2, 0.0});
    AddStandingBox(node.mesh, lo, hi, TILE_SIZE, CRATE);
    return node;
}

} // namespace

GenNode MeshNode(NodeKind kind, const std::string& name, const Vec3& origin)
{
    GenNode node;
    node.kind = kind;
    node.name = name;
    node.origin = origin;
    return node;
}

Vec3 RoomOrigin(int column, int row)
{
    return {column * CELL_SIZE + WALL_THICKNESS / 2, row * CELL_SIZE + WALL_THICKNESS / 2, 0.0};
}

int CratesInRoom(int column, int row)
{
    return 2 + static_cast<int>(RoomHash(column, row) % 2);
}

void CrateTile(int column, int row, int k, int* tx, int* ty)
{
    int slot = static_cast<int>((RoomHash(column, row) / 2 + k) % NUM_CRATE_SLOTS);
    *tx = CRATE_SLOTS[slot][0];
    *ty = CRATE_SLOTS[slot][1];
}

void AddRoom(Scene& scene, const LevelSettings& settings, int column, int row)
{
    scene.nodes.push_back(RoomMesh(settings, column, row));
    scene.nodes.push_back(PillarMesh(column, row));
    for (int k = 0; k < CratesInRoom(column, row); k++)
        scene.nodes.push_back(CrateMesh(column, row, k));
}

void AddDoor(Scene& scene, const LevelSettings& settings)
{
    // The doorway out of the first room: east when there is a second
    // column, else north. The door stands in the middle of the wall.
    bool eastward = settings.columns > 1;
    Vec3 o = RoomOrigin(0, 0);
    const double inset = 4.0, halfThickness = 4.0;
    double across = INTERIOR + WALL_THICKNESS / 2;
    Vec3 lo, hi;
    if (eastward) {
        lo = {o.x + across - halfThickness, o.y + DOOR_START + inset, 0.0};
        hi = {o.x + across + halfThickness, o.y + DOOR_END - inset, DOOR_HEIGHT - inset};
    } else {
        lo = {o.x + DOOR_START + inset, o.y + across - halfThickness, 0.0};
        hi = {o.x + DOOR_END - inset, o.y + across + halfThickness, DOOR_HEIGHT - inset};
    }
    GenNode node =
        MeshNode(NodeKind::PolyMesh, "DOOR_1", {(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, 0.0});
    node.userPairs = {{"classname", "polyentity"}, {"doortype", "slide"}, {"speed", "64"}};
    AddStandingBox(node.mesh, lo, hi, TILE_SIZE, DOOR);
    scene.nodes.push_back(node);
}
