// The generated level: a grid of rooms joined by doorways, each room with a
// floor, a ceiling, walls, a pillar, crates and lights; one doorway holds a
// door that is a poly entity. The same settings always give the same scene.
#pragma once

#include "scene.h"

#include <string>

// Layout of the grid, in world units. Every coordinate of the geometry is a
// whole number, so the TN1 text holds it exactly.
constexpr double CELL_SIZE = 512.0; // room pitch along x and y
constexpr double WALL_THICKNESS = 64.0;
constexpr double TILE_SIZE = 64.0; // floors, walls and crates are cut into tiles
constexpr int ROOM_TILES = 7;      // interior width in tiles
constexpr double ROOM_HEIGHT = 256.0;
constexpr int DOOR_FIRST_TILE = 3; // doorways take tiles 3 and 4 of a wall
constexpr int DOOR_TILES = 2;
constexpr double DOOR_HEIGHT = 192.0;

struct LevelSettings {
    int columns = 2;   // rooms along x
    int rows = 2;      // rooms along y
    bool maze = false; // the maze level (maze.h) instead of the grid
};

// Settings of a named preset ("tiny", "sample", "bench", "maze"); false when the
// name is unknown.
bool FindPreset(const std::string& name, LevelSettings* settings);
// Names of the presets, for the usage text.
const char* PresetNames();

// The whole scene for settings.
Scene BuildLevel(const LevelSettings& settings);

// Parts of BuildLevel, each appending its nodes.
void AddRoom(Scene& scene, const LevelSettings& settings, int column, int row);
void AddDoor(Scene& scene, const LevelSettings& settings);
void AddRoomLights(Scene& scene, const LevelSettings& settings, int column, int row);
void AddActorAndCamera(Scene& scene);

// A node of kind with its name and origin, and a light node with its colour,
// intensity and ranges: the records every part of a level starts from.
GenNode MeshNode(NodeKind kind, const std::string& name, const Vec3& origin);
GenNode LightNode(NodeKind kind, const std::string& name, const Vec3& origin,
                  const double (&color)[3], double intensity, double near, double far);

// Lower corner of the interior of room (column, row) at floor height.
Vec3 RoomOrigin(int column, int row);
// Lower corner of the crate tile, in room tiles, of the k-th crate of a room
// (k < CratesInRoom).
void CrateTile(int column, int row, int k, int* tx, int* ty);
int CratesInRoom(int column, int row);
