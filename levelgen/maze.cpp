// The maze preset: a level shaped like a hand-built one. A grid of rooms of
// different sizes, floor levels and heights (some with a slanted ceiling,
// some with a slope up to a ledge) joined by corridors along a maze that
// reaches every room, with stairs where the floors differ; pilasters,
// beams, pillars and crates give small faces. Each room holds a static
// omni light, a round or aspect spot and a light of its zone's dimmer.
#include "maze.h"

#include "level.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "meshbuild.h"

namespace {

constexpr double MAZE_CELL = 1152.0;  // room pitch along x and y
constexpr double SIZE_STEP = 64.0;    // room sizes are whole tiles
constexpr int MIN_SIZE_TILES = 3;     // smallest room side, in tiles
constexpr int SIZE_TILE_CHOICES = 12; // sides of 3 to 14 tiles (192 to 896)
constexpr double LEVEL_STEP = 32.0;   // floor levels: 0, 32, 64, 96
constexpr int LEVEL_CHOICES = 4;
constexpr double MIN_HEIGHT = 192.0; // room heights: 192 to 448
constexpr double HEIGHT_STEP = 64.0;
constexpr int HEIGHT_CHOICES = 5;
constexpr double SLANT_PER_TILE = 8.0; // rise of a slanted ceiling per tile along x

constexpr double CORRIDOR_HALF_WIDTH = 64.0;
constexpr double CORRIDOR_HEIGHT = 160.0;
constexpr double STEP_RISE = 16.0;
constexpr double STEP_RUN = 24.0;

constexpr double PILASTER_PITCH = 52.0;
constexpr double PILASTER_HALF_WIDTH = 12.0;
constexpr double PILASTER_DEPTH = 16.0;
constexpr double PILASTER_HEIGHT = 128.0;
constexpr double BASEBOARD_HEIGHT = 16.0;
constexpr double BASEBOARD_DEPTH = 6.0;
constexpr double BEAM_PITCH = 192.0;
constexpr double BEAM_HALF_WIDTH = 16.0;
constexpr double BEAM_DEPTH = 24.0;
constexpr double LEDGE_DEPTH = 128.0;
constexpr double LEDGE_HEIGHT = 48.0;
constexpr double SLOPE_RUN = 128.0;
constexpr double PILLAR_REACH = 32.0;
constexpr double PILLAR_HALF_SIDE = 12.0;
constexpr double CRATE_SLOT = 96.0;
constexpr double WALL_CLEARANCE = 96.0;  // crates keep this far from the walls
constexpr int EXTRA_CORRIDOR_ONE_IN = 5; // corridors beyond the maze's tree
constexpr int ZONE_ROOMS = 2;            // a dimmer zone is 2 x 2 rooms

const Surface FLOOR{"floor_tile", 0, 0.06};
const Surface CEILING{"ceiling_panel", 0, 0.06};
const Surface WALL{"wall_brick", 0, 0.06};
const Surface TRIM{"wall_trim", 0, 0.06};
const Surface PILLAR{"pillar_stone", 1, 0.06};
const Surface CRATE{"crate_wood", 0, 0.04};
const Surface STAIR{"stair_stone", 0, 0.06};

enum Side { WEST, EAST, SOUTH, NORTH, SIDES };

struct MazeRoom {
    double x0 = 0, x1 = 0, y0 = 0, y1 = 0; // interior
    double floor = 0;
    double top0 = 0;  // ceiling height at x0
    double slant = 0; // ceiling rise per unit along x
    bool door[SIDES] = {};
    int ledge = -1; // the side with a ledge and its slope, or -1
    uint32_t hash = 0;

    double Top(double x) const { return top0 + slant * (x - x0); }
};

uint32_t Mix(uint32_t h)
{
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    return h ^ (h >> 16);
}

uint32_t CellHash(int column, int row, uint32_t salt)
{
    return Mix(static_cast<uint32_t>(column) * 0x9e3779b1u ^
               static_cast<uint32_t>(row) * 0x85ebca77u ^ salt);
}

struct Maze {
    int columns = 0, rows = 0;
    std::vector<MazeRoom> rooms;
    // Corridors: room index and the side of that room it leaves by (east or
    // north), joining the neighbour on that side.
    std::vector<std::pair<int, Side>> corridors;

    MazeRoom& At(int column, int row) { return rooms[row * columns + column]; }
};

MazeRoom MakeRoom(int column, int row)
{
    MazeRoom room;
    room.hash = CellHash(column, row, 1);
    uint32_t h = room.hash;
    double width = (MIN_SIZE_TILES + h % SIZE_TILE_CHOICES) * SIZE_STEP;
    double depth = (MIN_SIZE_TILES + (h >> 4) % SIZE_TILE_CHOICES) * SIZE_STEP;
    double cx = (column + 0.5) * MAZE_CELL, cy = (row + 0.5) * MAZE_CELL;
    room.x0 = cx - width / 2;
    room.x1 = cx + width / 2;
    room.y0 = cy - depth / 2;
    room.y1 = cy + depth / 2;
    room.floor = ((h >> 8) % LEVEL_CHOICES) * LEVEL_STEP;
    room.top0 = room.floor + MIN_HEIGHT + ((h >> 12) % HEIGHT_CHOICES) * HEIGHT_STEP;
    if ((h >> 16) % 4 == 0)
        room.slant = SLANT_PER_TILE / SIZE_STEP;
    return room;
}

// A maze over the grid: a walk that carves corridors to unvisited
// neighbours in a hashed order (every room reached once), then a few extra
// corridors that make loops.
void CarveMaze(Maze& maze)
{
    int count = maze.columns * maze.rows;
    std::vector<char> visited(count, 0);
    std::vector<int> stack = {0};
    visited[0] = 1;
    auto join = [&](int a, int b) {
        int ac = a % maze.columns, bc = b % maze.columns;
        if (b == a + 1 && bc == ac + 1)
            maze.corridors.push_back({a, EAST});
        else if (b == a - 1 && ac == bc + 1)
            maze.corridors.push_back({b, EAST});
        else if (b == a + maze.columns)
            maze.corridors.push_back({a, NORTH});
        else
            maze.corridors.push_back({b, NORTH});
    };
    uint32_t turn = 0;
    while (!stack.empty()) {
        int at = stack.back();
        int c = at % maze.columns, r = at / maze.columns;
        int options[4];
        int n = 0;
        if (c > 0 && !visited[at - 1])
            options[n++] = at - 1;
        if (c + 1 < maze.columns && !visited[at + 1])
            options[n++] = at + 1;
        if (r > 0 && !visited[at - maze.columns])
            options[n++] = at - maze.columns;
        if (r + 1 < maze.rows && !visited[at + maze.columns])
            options[n++] = at + maze.columns;
        if (n == 0) {
            stack.pop_back();
            continue;
        }
        int next = options[Mix(static_cast<uint32_t>(at) * 31u + turn++) % n];
        visited[next] = 1;
        join(at, next);
        stack.push_back(next);
    }
    for (int r = 0; r < maze.rows; r++)
        for (int c = 0; c < maze.columns; c++) {
            int at = r * maze.columns + c;
            auto has = [&](Side side) {
                for (const auto& corridor : maze.corridors)
                    if (corridor.first == at && corridor.second == side)
                        return true;
                return false;
            };
            if (c + 1 < maze.columns && !has(EAST) &&
                CellHash(c, r, 2) % EXTRA_CORRIDOR_ONE_IN == 0)
                maze.corridors.push_back({at, EAST});
            if (r + 1 < maze.rows && !has(NORTH) && CellHash(c, r, 3) % EXTRA_CORRIDOR_ONE_IN == 0)
                maze.corridors.push_back({at, NORTH});
        }
    for (const auto& corridor : maze.corridors) {
        int at = corridor.first;
        int other = corridor.second == EAST ? at + 1 : at + maze.columns;
        maze.rooms[at].door[corridor.second] = true;
        maze.rooms[other].door[corridor.second == EAST ? WEST : SOUTH] = true;
    }
    for (MazeRoom& room : maze.rooms) {
        int side = static_cast<int>((room.hash >> 20) % 8);
        if (side < SIDES && !room.door[side] && room.y1 - room.y0 >= 512 &&
            room.x1 - room.x0 >= 512)
            room.ledge = side;
    }
}

// Builds a point from a coordinate along a wall (s), one across it (a) and
// a height, for a wall running along x (alongX) or along y.
Vec3 WallPoint(bool alongX, double s, double a, double z)
{
    return alongX ? Vec3{s, a, z} : Vec3{a, s, z};
}

// A vertical wall strip at `at` across, from s0 to s1 along, from bottom to
// the top the function gives, facing the way facing points; cut into
// columns a tile wide so that slanted tops stay planar pieces.
template <typename TopFn>
void AddWallStrip(GenMesh& mesh, bool alongX, double at, double s0, double s1, double bottom,
                  TopFn top, const Vec3& facing, const Surface& surface)
{
    for (double a = s0; a < s1; a += SIZE_STEP) {
        double b = std::min(a + SIZE_STEP, s1);
        double ta = top(a), tb = top(b);
        if (ta <= bottom && tb <= bottom)
            continue;
        AddQuad(mesh, WallPoint(alongX, a, at, bottom), WallPoint(alongX, b, at, bottom),
                WallPoint(alongX, b, at, tb), WallPoint(alongX, a, at, ta), facing, surface);
    }
}

// One wall of a room, with its doorway (the corridor's width on the room's
// centre line, CORRIDOR_HEIGHT tall) when it has one.
void AddRoomWall(GenMesh& mesh, const MazeRoom& room, Side side)
{
    bool alongX = side == SOUTH || side == NORTH;
    double at = side == WEST ? room.x0 : side == EAST ? room.x1 : side == SOUTH ? room.y0 : room.y1;
    double s0 = alongX ? room.x0 : room.y0, s1 = alongX ? room.x1 : room.y1;
    Vec3 facing = side == WEST    ? Vec3{1, 0, 0}
                  : side == EAST  ? Vec3{-1, 0, 0}
                  : side == SOUTH ? Vec3{0, 1, 0}
                                  : Vec3{0, -1, 0};
    auto top = [&](double s) { return alongX ? room.Top(s) : room.Top(at); };
    if (!room.door[side]) {
        AddWallStrip(mesh, alongX, at, s0, s1, room.floor, top, facing, WALL);
        return;
    }
    double mid = (s0 + s1) / 2;
    double d0 = mid - CORRIDOR_HALF_WIDTH, d1 = mid + CORRIDOR_HALF_WIDTH;
    AddWallStrip(mesh, alongX, at, s0, d0, room.floor, top, facing, WALL);
    AddWallStrip(mesh, alongX, at, d0, d1, room.floor + CORRIDOR_HEIGHT, top, facing, WALL);
    AddWallStrip(mesh, alongX, at, d1, s1, room.floor, top, facing, WALL);
}

// Sides of a box, by bit: -x, +x, -y, +y, -z, +z.
constexpr int BOX_WEST = 1, BOX_EAST = 2, BOX_SOUTH = 4, BOX_NORTH = 8, BOX_BOTTOM = 16,
              BOX_TOP = 32;

// The faces of a box against walls, a floor or a ceiling: every side but
// the hidden ones, each one face.
void AddBoxFaces(GenMesh& mesh, const Vec3& lo, const Vec3& hi, int hidden, const Surface& surface)
{
    const double big = 1e9; // one face per side: no tiling
    int sides[6][2] = {{0, -1}, {0, +1}, {1, -1}, {1, +1}, {2, -1}, {2, +1}};
    for (int k = 0; k < 6; k++) {
        if (hidden & (1 << k))
            continue;
        int axis = sides[k][0], sign = sides[k][1];
        double at = sign < 0 ? (axis == 0   ? lo.x
                                : axis == 1 ? lo.y
                                            : lo.z)
                             : (axis == 0   ? hi.x
                                : axis == 1 ? hi.y
                                            : hi.z);
        AddTiledRect(mesh, axis, at, lo, hi, sign, big, surface);
    }
}

bool InDoorway(const MazeRoom& room, Side side, double s, double halfWidth)
{
    if (!room.door[side])
        return false;
    bool alongX = side == SOUTH || side == NORTH;
    double mid = alongX ? (room.x0 + room.x1) / 2 : (room.y0 + room.y1) / 2;
    return s + halfWidth > mid - CORRIDOR_HALF_WIDTH - PILASTER_HALF_WIDTH &&
           s - halfWidth < mid + CORRIDOR_HALF_WIDTH + PILASTER_HALF_WIDTH;
}

// A baseboard along a wall from s0 to s1 (between two pilasters), left
// out where it would cross a doorway.
void AddBaseboard(GenMesh& mesh, const MazeRoom& room, Side side, double s0, double s1)
{
    double mid = (s0 + s1) / 2, half = (s1 - s0) / 2;
    if (InDoorway(room, side, mid, half))
        return;
    bool alongX = side == SOUTH || side == NORTH;
    double end = alongX ? room.x1 : room.y1;
    if (s1 > end)
        return;
    double z0 = room.floor, z1 = room.floor + BASEBOARD_HEIGHT;
    Vec3 lo, hi;
    int wall = 0;
    if (side == WEST) {
        lo = {room.x0, s0, z0};
        hi = {room.x0 + BASEBOARD_DEPTH, s1, z1};
        wall = BOX_WEST;
    } else if (side == EAST) {
        lo = {room.x1 - BASEBOARD_DEPTH, s0, z0};
        hi = {room.x1, s1, z1};
        wall = BOX_EAST;
    } else if (side == SOUTH) {
        lo = {s0, room.y0, z0};
        hi = {s1, room.y0 + BASEBOARD_DEPTH, z1};
        wall = BOX_SOUTH;
    } else {
        lo = {s0, room.y1 - BASEBOARD_DEPTH, z0};
        hi = {s1, room.y1, z1};
        wall = BOX_NORTH;
    }
    // Its ends meet the pilasters.
    int ends = alongX ? BOX_WEST | BOX_EAST : BOX_SOUTH | BOX_NORTH;
    AddBoxFaces(mesh, lo, hi, wall | ends | BOX_BOTTOM, TRIM);
}

// Pilasters along the walls, clear of the doorways and the ledge.
void AddPilasters(GenMesh& mesh, const MazeRoom& room)
{
    for (int side = 0; side < SIDES; side++) {
        if (side == room.ledge)
            continue;
        bool alongX = side == SOUTH || side == NORTH;
        double s0 = alongX ? room.x0 : room.y0, s1 = alongX ? room.x1 : room.y1;
        for (double s = s0 + PILASTER_PITCH; s + PILASTER_PITCH / 2 <= s1; s += PILASTER_PITCH) {
            if (InDoorway(room, static_cast<Side>(side), s, PILASTER_HALF_WIDTH))
                continue;
            Vec3 lo, hi;
            double z0 = room.floor, z1 = room.floor + PILASTER_HEIGHT;
            if (side == WEST) {
                lo = {room.x0, s - PILASTER_HALF_WIDTH, z0};
                hi = {room.x0 + PILASTER_DEPTH, s + PILASTER_HALF_WIDTH, z1};
            } else if (side == EAST) {
                lo = {room.x1 - PILASTER_DEPTH, s - PILASTER_HALF_WIDTH, z0};
                hi = {room.x1, s + PILASTER_HALF_WIDTH, z1};
            } else if (side == SOUTH) {
                lo = {s - PILASTER_HALF_WIDTH, room.y0, z0};
                hi = {s + PILASTER_HALF_WIDTH, room.y0 + PILASTER_DEPTH, z1};
            } else {
                lo = {s - PILASTER_HALF_WIDTH, room.y1 - PILASTER_DEPTH, z0};
                hi = {s + PILASTER_HALF_WIDTH, room.y1, z1};
            }
            AddBaseboard(mesh, room, static_cast<Side>(side), s + PILASTER_HALF_WIDTH,
                         s + PILASTER_PITCH - PILASTER_HALF_WIDTH);
            // The face on the wall and the one on the floor are hidden.
            int wall = side == WEST    ? BOX_WEST
                       : side == EAST  ? BOX_EAST
                       : side == SOUTH ? BOX_SOUTH
                                       : BOX_NORTH;
            AddBoxFaces(mesh, lo, hi, wall | BOX_BOTTOM, TRIM);
        }
    }
}

// Beams across a flat ceiling, along y.
void AddBeams(GenMesh& mesh, const MazeRoom& room)
{
    if (room.slant != 0)
        return;
    for (double x = room.x0 + BEAM_PITCH; x + BEAM_PITCH / 2 <= room.x1; x += BEAM_PITCH) {
        Vec3 lo{x - BEAM_HALF_WIDTH, room.y0, room.top0 - BEAM_DEPTH};
        Vec3 hi{x + BEAM_HALF_WIDTH, room.y1, room.top0};
        // The ends meet the walls, the top the ceiling.
        AddBoxFaces(mesh, lo, hi, BOX_SOUTH | BOX_NORTH | BOX_TOP, TRIM);
    }
}

// A ledge along one wall with a slope up to it: its top, and the slanted
// face from the floor.
void AddLedge(GenMesh& mesh, const MazeRoom& room)
{
    if (room.ledge < 0)
        return;
    double z0 = room.floor, z1 = room.floor + LEDGE_HEIGHT;
    double d0 = LEDGE_DEPTH, d1 = LEDGE_DEPTH + SLOPE_RUN;
    Vec3 up{0, 0, 1};
    if (room.ledge == WEST || room.ledge == EAST) {
        double s = room.ledge == WEST ? 1 : -1;
        double wall = room.ledge == WEST ? room.x0 : room.x1;
        double a = wall + s * d0, b = wall + s * d1;
        AddQuad(mesh, {wall, room.y0, z1}, {a, room.y0, z1}, {a, room.y1, z1}, {wall, room.y1, z1},
                up, FLOOR);
        AddQuad(mesh, {a, room.y0, z1}, {b, room.y0, z0}, {b, room.y1, z0}, {a, room.y1, z1}, up,
                FLOOR);
    } else {
        double s = room.ledge == SOUTH ? 1 : -1;
        double wall = room.ledge == SOUTH ? room.y0 : room.y1;
        double a = wall + s * d0, b = wall + s * d1;
        AddQuad(mesh, {room.x0, wall, z1}, {room.x0, a, z1}, {room.x1, a, z1}, {room.x1, wall, z1},
                up, FLOOR);
        AddQuad(mesh, {room.x0, a, z1}, {room.x0, b, z0}, {room.x1, b, z0}, {room.x1, a, z1}, up,
                FLOOR);
    }
}

std::string Suffix(int column, int row)
{
    return std::to_string(column) + "_" + std::to_string(row);
}

GenNode RoomShell(const MazeRoom& room, int column, int row)
{
    GenNode node = MeshNode(NodeKind::WorldMesh, "MROOM_" + Suffix(column, row),
                            {(room.x0 + room.x1) / 2, (room.y0 + room.y1) / 2, room.floor});
    GenMesh& mesh = node.mesh;
    Vec3 lo{room.x0, room.y0, room.floor}, hi{room.x1, room.y1, room.floor};
    AddTiledRect(mesh, 2, room.floor, lo, hi, +1, SIZE_STEP, FLOOR);
    // The ceiling, one strip of tiles along y per tile along x (planar
    // when slanted).
    for (double x = room.x0; x < room.x1; x += SIZE_STEP) {
        double x1 = std::min(x + SIZE_STEP, room.x1);
        AddQuad(mesh, {x, room.y0, room.Top(x)}, {x1, room.y0, room.Top(x1)},
                {x1, room.y1, room.Top(x1)}, {x, room.y1, room.Top(x)}, {0, 0, -1}, CEILING);
    }
    for (int side = 0; side < SIDES; side++)
        AddRoomWall(mesh, room, static_cast<Side>(side));
    AddLedge(mesh, room);
    return node;
}

GenNode RoomTrim(const MazeRoom& room, int column, int row)
{
    GenNode node = MeshNode(NodeKind::WorldMesh, "MTRIM_" + Suffix(column, row),
                            {(room.x0 + room.x1) / 2, (room.y0 + room.y1) / 2, room.floor});
    AddPilasters(node.mesh, room);
    AddBeams(node.mesh, room);
    return node;
}

// Octagonal pillars at the quarter points of a large room with a flat
// ceiling, floor to ceiling.
void AddPillars(Scene& scene, const MazeRoom& room, int column, int row)
{
    if (room.slant != 0 || room.x1 - room.x0 < 640 || room.y1 - room.y0 < 640)
        return;
    int k = 0;
    for (double fy : {0.25, 0.75})
        for (double fx : {0.25, 0.75}) {
            double cx = room.x0 + fx * (room.x1 - room.x0);
            double cy = room.y0 + fy * (room.y1 - room.y0);
            GenNode node = MeshNode(NodeKind::WorldMesh,
                                    "MPILLAR_" + Suffix(column, row) + "_" + std::to_string(k++),
                                    {cx, cy, room.floor});
            const double r = PILLAR_REACH, s = PILLAR_HALF_SIDE;
            std::vector<Vec3> ring = {{cx + r, cy - s, 0}, {cx + r, cy + s, 0}, {cx + s, cy + r, 0},
                                      {cx - s, cy + r, 0}, {cx - r, cy + s, 0}, {cx - r, cy - s, 0},
                                      {cx - s, cy - r, 0}, {cx + s, cy - r, 0}};
            AddPrismSides(node.mesh, ring, room.floor, room.top0, PILLAR);
            scene.nodes.push_back(node);
        }
}

// Crates on a grid of slots clear of the walls, the pillars and the ledge,
// some with a smaller one on top.
void AddCrates(Scene& scene, const MazeRoom& room, int column, int row)
{
    double x0 = room.x0 + WALL_CLEARANCE, x1 = room.x1 - WALL_CLEARANCE;
    double y0 = room.y0 + WALL_CLEARANCE, y1 = room.y1 - WALL_CLEARANCE;
    if (room.ledge == WEST)
        x0 += LEDGE_DEPTH + SLOPE_RUN;
    if (room.ledge == EAST)
        x1 -= LEDGE_DEPTH + SLOPE_RUN;
    if (room.ledge == SOUTH)
        y0 += LEDGE_DEPTH + SLOPE_RUN;
    if (room.ledge == NORTH)
        y1 -= LEDGE_DEPTH + SLOPE_RUN;
    int nx = static_cast<int>((x1 - x0) / CRATE_SLOT),
        ny = static_cast<int>((y1 - y0) / CRATE_SLOT);
    int k = 0;
    for (int j = 0; j < ny; j++)
        for (int i = 0; i < nx; i++) {
            uint32_t h = CellHash(column * 64 + i, row * 64 + j, 4);
            if (h % 5 == 0)
                continue;
            double size = 32.0 + 16.0 * ((h >> 4) % 4); // 32 to 80
            double cx = x0 + (i + 0.5) * CRATE_SLOT, cy = y0 + (j + 0.5) * CRATE_SLOT;
            GenNode node = MeshNode(NodeKind::WorldMesh,
                                    "MCRATE_" + Suffix(column, row) + "_" + std::to_string(k++),
                                    {cx, cy, room.floor});
            Vec3 lo{cx - size / 2, cy - size / 2, room.floor};
            Vec3 hi{cx + size / 2, cy + size / 2, room.floor + size};
            AddStandingBox(node.mesh, lo, hi, SIZE_STEP, CRATE);
            if ((h >> 8) % 3 == 0 && size >= 64.0) {
                double top = size / 2;
                Vec3 tlo{cx - top / 2, cy - top / 2, hi.z};
                Vec3 thi{cx + top / 2, cy + top / 2, hi.z + top};
                AddStandingBox(node.mesh, tlo, thi, SIZE_STEP, CRATE);
            }
            scene.nodes.push_back(node);
        }
}

// A corridor from one room's east (or north) wall to the next room's west
// (or south) wall: flat at the first room's floor, stairs up or down to the
// second's with a ceiling that slants over them, flat again.
GenNode CorridorMesh(const MazeRoom& a, const MazeRoom& b, bool eastward, int index)
{
    double s0 = eastward ? a.x1 : a.y1, s1 = eastward ? b.x0 : b.y0;
    double mid = eastward ? (a.y0 + a.y1) / 2 : (a.x0 + a.x1) / 2;
    double w0 = mid - CORRIDOR_HALF_WIDTH, w1 = mid + CORRIDOR_HALF_WIDTH;
    int steps = static_cast<int>((b.floor - a.floor) / STEP_RISE);
    int count = steps < 0 ? -steps : steps;
    double rise = steps < 0 ? -STEP_RISE : STEP_RISE;
    double stairStart = (s0 + s1) / 2 - count * STEP_RUN / 2;
    GenNode node =
        MeshNode(NodeKind::WorldMesh, "MCORRIDOR_" + std::to_string(index),
                 {eastward ? (s0 + s1) / 2 : mid, eastward ? mid : (s0 + s1) / 2, a.floor});
    GenMesh& mesh = node.mesh;
    // Points from (along, across, z).
    auto p = [&](double s, double w, double z) { return eastward ? Vec3{s, w, z} : Vec3{w, s, z}; };
    Vec3 forward = eastward ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
    Vec3 across = eastward ? Vec3{0, 1, 0} : Vec3{1, 0, 0};
    // Segments of constant floor: the flat run, each tread, the flat run.
    std::vector<double> bounds = {s0};
    for (int k = 0; k <= count; k++)
        bounds.push_back(stairStart + k * STEP_RUN);
    bounds.push_back(s1);
    for (size_t k = 0; k + 1 < bounds.size(); k++) {
        double sa = bounds[k], sb = bounds[k + 1];
        if (sb <= sa)
            continue;
        int level = std::clamp(static_cast<int>(k), 0, count);
        double floor = a.floor + level * rise;
        // The ceiling follows the treads, a corridor's height above them,
        // rising (or falling) over the stairs.
        auto ceiling = [&](double s) {
            double t = std::clamp((s - stairStart) / (count * STEP_RUN + 1e-9), 0.0, 1.0);
            return a.floor + CORRIDOR_HEIGHT + (b.floor - a.floor) * (count == 0 ? 0.0 : t);
        };
        const Surface& tread = count > 0 && k > 0 && k + 1 < bounds.size() - 1 ? STAIR : FLOOR;
        AddQuad(mesh, p(sa, w0, floor), p(sb, w0, floor), p(sb, w1, floor), p(sa, w1, floor),
                {0, 0, 1}, tread);
        AddQuad(mesh, p(sa, w0, ceiling(sa)), p(sb, w0, ceiling(sb)), p(sb, w1, ceiling(sb)),
                p(sa, w1, ceiling(sa)), {0, 0, -1}, CEILING);
        AddQuad(mesh, p(sa, w0, floor), p(sb, w0, floor), p(sb, w0, ceiling(sb)),
                p(sa, w0, ceiling(sa)), across, WALL);
        AddQuad(mesh, p(sa, w1, floor), p(sb, w1, floor), p(sb, w1, ceiling(sb)),
                p(sa, w1, ceiling(sa)), across * -1.0, WALL);
        // The riser at the end of the segment, facing the lower side.
        if (k + 1 < bounds.size() - 1 && level < count) {
            double next = floor + rise;
            double lo = std::min(floor, next), hi = std::max(floor, next);
            AddQuad(mesh, p(sb, w0, lo), p(sb, w1, lo), p(sb, w1, hi), p(sb, w0, hi),
                    rise > 0 ? forward * -1.0 : forward, STAIR);
        }
    }
    return node;
}

void AimSpot(GenNode& node, const Vec3& target, double aspect)
{
    Vec3 aim = Normalized(target - node.origin);
    node.light.direction = aim;
    node.xAxis = Normalized({aim.y, -aim.x, 0.0});
    node.light.hotspot = 35.0;
    node.light.falloff = 55.0;
    node.light.aspect = aspect;
}

// Three lights per room: a static omni under the ceiling, a static spot
// (round or aspect, in turn) from a corner at the room's centre, and a
// light of the zone's dimmer (omni, or spot in every third room).
void AddMazeLights(Scene& scene, const MazeRoom& room, int column, int row, int columns)
{
    static const double warm[3] = {1.0, 0.93, 0.8};
    static const double cool[3] = {0.75, 0.85, 1.0};
    static const double dim[3] = {0.5, 0.7, 1.0};
    double w = room.x1 - room.x0, d = room.y1 - room.y0;
    double size = std::max(w, d);
    double low = std::min(room.Top(room.x0), room.Top(room.x1)) - 40.0;
    Vec3 centre{(room.x0 + room.x1) / 2, (room.y0 + room.y1) / 2, low};
    Vec3 floorCentre{centre.x, centre.y, room.floor};
    scene.nodes.push_back(LightNode(NodeKind::OmniLight, "MOMNI_" + Suffix(column, row), centre,
                                    warm, 1.0, 0.5 * size, 1.1 * size + 200.0));
    bool aspect = (column + row) % 2 == 1;
    GenNode spot =
        LightNode(NodeKind::SpotLight, (aspect ? "MRECT_" : "MSPOT_") + Suffix(column, row),
                  {room.x0 + 32.0, room.y0 + 32.0, low}, cool, 1.2, 0.6 * size, 1.4 * size + 200.0);
    AimSpot(spot, floorCentre, aspect ? 1.6 : 0.0);
    scene.nodes.push_back(spot);
    int zone = (row / ZONE_ROOMS) * ((columns + ZONE_ROOMS - 1) / ZONE_ROOMS) + column / ZONE_ROOMS;
    std::string zoneName = "DIM_ZONE" + std::to_string(zone);
    Vec3 at{room.x1 - 48.0, room.y1 - 48.0, room.floor + 96.0};
    if ((column + 2 * row) % 3 == 0) {
        GenNode light =
            LightNode(NodeKind::SpotLight, zoneName, {room.x1 - 32.0, room.y0 + 32.0, low}, dim,
                      0.9, 0.5 * size, 1.2 * size + 150.0);
        AimSpot(light, floorCentre, 0.0);
        scene.nodes.push_back(light);
    } else {
        scene.nodes.push_back(
            LightNode(NodeKind::OmniLight, zoneName, at, dim, 0.8, 0.3 * size, 0.8 * size + 150.0));
    }
}

} // namespace

Scene BuildMazeLevel(int columns, int rows)
{
    Maze maze;
    maze.columns = columns;
    maze.rows = rows;
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < columns; c++)
            maze.rooms.push_back(MakeRoom(c, r));
    CarveMaze(maze);
    Scene scene;
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < columns; c++) {
            const MazeRoom& room = maze.At(c, r);
            scene.nodes.push_back(RoomShell(room, c, r));
            scene.nodes.push_back(RoomTrim(room, c, r));
            AddPillars(scene, room, c, r);
            AddCrates(scene, room, c, r);
        }
    int index = 0;
    for (const auto& corridor : maze.corridors) {
        int at = corridor.first;
        bool eastward = corridor.second == EAST;
        int other = eastward ? at + 1 : at + columns;
        scene.nodes.push_back(CorridorMesh(maze.rooms[at], maze.rooms[other], eastward, index++));
    }
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < columns; c++)
            AddMazeLights(scene, maze.At(c, r), c, r, columns);
    return scene;
}
