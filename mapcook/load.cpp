// TN3 file -> MapWorld: the version check, the lit-world entity, the actors
// and poly objects in file order, and the data derived from them.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "fatal.h"
#include "mapworld.h"
#include "safewrite.h"
#include "tablelib.h"

namespace {

const char kLitWorldClass[] = "bsp-faces-light";
const char kPolyEntityClass[] = "polyentity";
const char kActorClass[] = "actor";

// A copy of the entity's "classname" (the caller frees it); null when it
// has none.
char* ClassName(TR_Entity* entity)
{
    char* value = nullptr;
    TR_GetEntityKeyValue(entity, "classname", &value);
    return value;
}

bool IsActorClass(const char* className)
{
    return std::strcmp(className, kPolyEntityClass) == 0 ||
           std::strcmp(className, kActorClass) == 0;
}

void LoadLitWorld(MapWorld& world, TR_Entity* entity, const char* tn3Name)
{
    int version = 0;
    if (!TR_GetEntityKeyValueInt(entity, "version", &version))
        FatalError("OR_Load:  bad tn3 file %s\n", tn3Name);
    if (version != TN3_VERSION)
        FatalError("OR_Load:  old tn3 file %s  rerun lixbake\n", tn3Name);
    ReadBsp(world, entity, tn3Name);
}

// First pass: reads the lit world and counts the actor records; returns
// whether a lit-world entity was found.
bool ReadEntities(MapWorld& world, TR_Entity* list, const char* tn3Name, int& actorCount)
{
    bool litWorld = false;
    actorCount = 0;
    for (TR_Entity* entity = TR_NextEntity(list); entity; entity = TR_NextEntity(entity)) {
        char* className = ClassName(entity);
        if (!className)
            continue;
        if (std::strcmp(className, kLitWorldClass) == 0) {
            LoadLitWorld(world, entity, tn3Name);
            litWorld = true;
        } else if (IsActorClass(className)) {
            actorCount++;
        }
        std::free(className);
    }
    return litWorld;
}

// Second pass: actors and poly objects share one array, in file order.
void ReadActors(MapWorld& world, TR_Entity* list, int actorCount)
{
    AllocateOrFail([&] { world.actors.assign(actorCount, MapActor{}); },
                   [] { FailCoded("OR_Load:  Unable to malloc actor array\n"); });
    int index = 0;
    for (TR_Entity* entity = TR_NextEntity(list); entity; entity = TR_NextEntity(entity)) {
        char* className = ClassName(entity);
        if (!className)
            continue;
        if (std::strcmp(className, kPolyEntityClass) == 0)
            CreatePolyobj(world, entity, index++);
        else if (std::strcmp(className, kActorClass) == 0)
            CreateActor(world, entity, index++);
        std::free(className);
    }
}

// Divides v by its length and returns the length.
float Normalise(float v[3])
{
    float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    float scale = 1.0f / length;
    for (int k = 0; k < 3; k++)
        v[k] *= scale;
    return length;
}

} // namespace

void DeriveFaceData(MapWorld& world)
{
    for (const MapFace& face : world.faces) {
        MapLightMap& map = world.lightMaps[face.lightMap];
        map.texture = face.texture;
        map.textureSystem = face.textureSystem;
    }
    for (MapTextureSystem& system : world.textureSystems) {
        if (system.bad != 0)
            continue;
        system.lengthM = Normalise(system.M);
        system.lengthN = Normalise(system.N);
    }
}

void OR_Load(MapWorld& world, const char* tn3Name)
{
    TR_Entity* list = LoadTRIFile(tn3Name);
    int actorCount = 0;
    // A file without the lit world would give an empty map that still loads.
    if (!ReadEntities(world, list, tn3Name, actorCount))
        FatalError("OR_Load:  bad tn3 file %s\n", tn3Name);
    if (actorCount != 0)
        ReadActors(world, list, actorCount);
    DeriveFaceData(world);
}
