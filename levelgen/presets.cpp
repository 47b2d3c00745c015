#include "level.h"
#include "maze.h"

namespace {

struct Preset {
    const char* name;
    LevelSettings settings;
};

// tiny: three rooms in a row, the smallest level with every light kind.
// sample: the demo level. bench: over 200,000 triangles after bspbuild.
// maze: rooms of many sizes joined by corridors, about 40,000 faces.
const Preset PRESETS[] = {
    {"tiny", {3, 1}},
    {"sample", {2, 2}},
    {"bench", {22, 22}},
    {"maze", {10, 10, true}},
};

} // namespace

bool FindPreset(const std::string& name, LevelSettings* settings)
{
    for (const Preset& preset : PRESETS)
        if (name == preset.name) {
            *settings = preset.settings;
            return true;
        }
    return false;
}

const char* PresetNames()
{
    return "tiny (3 x 1 rooms), sample (2 x 2), bench (22 x 22), maze (10 x 10, varied rooms)";
}

Scene BuildLevel(const LevelSettings& settings)
{
    if (settings.maze)
        return BuildMazeLevel(settings.columns, settings.rows);
    Scene scene;
    for (int row = 0; row < settings.rows; row++)
        for (int column = 0; column < settings.columns; column++) {
            AddRoom(scene, settings, column, row);
            AddRoomLights(scene, settings, column, row);
        }
    if (settings.columns > 1 || settings.rows > 1)
        AddDoor(scene, settings);
    AddActorAndCamera(scene);
    return scene;
}
