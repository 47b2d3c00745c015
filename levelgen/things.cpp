#include "level.h"

#include <cmath>
#include <string>

namespace {

const double INTERIOR = ROOM_TILES * TILE_SIZE;

// Intensities for lixbake's default light multiplier: a room's floor runs
// from bright under its lamp to dim in the corners instead of saturating,
// and a dimmer's glow stays visible on top of the static light. The ranges
// (near, far) beside them make the falloff start close to each light.
constexpr double OMNI_INTENSITY = 0.22;
constexpr double SPOT_INTENSITY = 0.35;
constexpr double DIMMER_INTENSITY = 0.3;

// Kinds of the second light of a room, taken in turn along the rooms.
enum SecondLight { DIMMER_LIGHT, ROUND_SPOT, ASPECT_SPOT, SECOND_LIGHT_KINDS };

// A spot light at origin aimed at target. Its node's +X axis is level and
// square to the aim, as the host's spot lights are built.
GenNode SpotNode(const std::string& name, const Vec3& origin, const Vec3& target, double aspect)
{
    static const double color[3] = {1.0, 0.85, 0.6};
    GenNode node =
        LightNode(NodeKind::SpotLight, name, origin, color, SPOT_INTENSITY, 100.0, 700.0);
    Vec3 aim = Normalized(target - origin);
    node.light.direction = aim;
    node.xAxis = Normalized({aim.y, -aim.x, 0.0});
    node.light.hotspot = 30.0;
    node.light.falloff = 50.0;
    node.light.aspect = aspect;
    return node;
}

// The middle of the crate's lowest tile, whether the crate is one tile tall or two. CratesInRoom
// returns at least 2, so k = 0 is valid in every room.
Vec3 CrateCentre(int column, int row, int k)
{
    Vec3 o = RoomOrigin(column, row);
    int tx = 0, ty = 0;
    CrateTile(column, row, k, &tx, &ty);
    return {o.x + (tx + 0.5) * TILE_SIZE, o.y + (ty + 0.5) * TILE_SIZE, TILE_SIZE / 2};
}

std::string RoomSuffix(int column, int row)
{
    return std::to_string(column) + "_" + std::to_string(row);
}

GenNode PlacedNode(NodeKind kind, const std::string& name, const Vec3& origin, const Vec3& xAxis)
{
    GenNode node;
    node.kind = kind;
    node.name = name;
    node.origin = origin;
    node.xAxis = xAxis;
    return node;
}

} // namespace

GenNode LightNode(NodeKind kind, const std::string& name, const Vec3& origin,
                  const double (&color)[3], double intensity, double near, double far)
{
    GenNode node;
    node.kind = kind;
    node.name = name;
    node.origin = origin;
    for (int k = 0; k < 3; k++)
        node.light.color[k] = color[k];
    node.light.intensity = intensity;
    node.light.attenuation[0] = near;
    node.light.attenuation[1] = far;
    return node;
}

void AddRoomLights(Scene& scene, const LevelSettings& settings, int column, int row)
{
    Vec3 o = RoomOrigin(column, row);
    static const double warm[3] = {1.0, 0.95, 0.85};
    static const double blue[3] = {0.4, 0.6, 1.0};
    scene.nodes.push_back(LightNode(NodeKind::OmniLight, "OMNI_" + RoomSuffix(column, row),
                                    {o.x + INTERIOR / 2, o.y + INTERIOR / 2, 224.0}, warm,
                                    OMNI_INTENSITY, 50.0, 600.0));
    int kind = (row * settings.columns + column) % SECOND_LIGHT_KINDS;
    if (kind == DIMMER_LIGHT) {
        // The dimmer lights of one row of rooms share a name: one dimmer.
        scene.nodes.push_back(LightNode(NodeKind::OmniLight, "DIM_ROW" + std::to_string(row),
                                        {o.x + INTERIOR / 2, o.y + 400.0, 160.0}, blue,
                                        DIMMER_INTENSITY, 40.0, 380.0));
    } else if (kind == ROUND_SPOT) {
        scene.nodes.push_back(SpotNode("SPOT_" + RoomSuffix(column, row),
                                       {o.x + 40.0, o.y + 40.0, 240.0}, CrateCentre(column, row, 0),
                                       0.0));
    } else {
        scene.nodes.push_back(SpotNode("RECT_" + RoomSuffix(column, row),
                                       {o.x + 408.0, o.y + 40.0, 240.0},
                                       CrateCentre(column, row, 0), 1.5));
    }
}

void AddActorAndCamera(Scene& scene)
{
    Vec3 o = RoomOrigin(0, 0);
    GenNode actor = PlacedNode(
        NodeKind::Dummy, "PLAYER_START", {o.x + 224.0, o.y + 96.0, 0.0}, {0.0, 1.0, 0.0});
    actor.userPairs = {{"classname", "actor"}, {"actortype", "player_start"}, {"angle", "90"}};
    scene.nodes.push_back(actor);
    scene.nodes.push_back(PlacedNode(
        NodeKind::Camera, "CAMERA01", {o.x + 48.0, o.y + 224.0, 160.0}, {0.0, -1.0, 0.0}));
}
