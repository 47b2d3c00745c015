// The light keys beyond those of point and spot lights: the sun light
// entity ("thingtype" "SUNLIGHT", with "direction", "color", "intensity"
// and an optional dimmer "name") and the "radius" of a light's disc.
#pragma once

#include "tablelib.h"
#include "world.h"

// The "thingtype" of a sun light entity.
constexpr const char* kSunThingtype = "SUNLIGHT";

// Makes light, read by ReadLight as a point light, a sun: its "direction"
// (where the light travels) divided by its length. A sun without a
// direction, or with a zero or non-finite one, ends the program.
void ReadSunKeys(Light& light, TR_Entity* entity);

// The light's "radius" (0 when absent: a point, hard shadows). A negative
// or non-finite radius ends the program.
void ReadLightRadius(Light& light, TR_Entity* entity);
