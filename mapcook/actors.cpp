// Actor and poly-object entities -> actor records with their key-value pairs
// shared through one list.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "mapworld.h"
#include "safewrite.h"
#include "tablelib.h"

namespace {

// Keys that the actor record holds itself or that only the tools use.
const char* const kSkipKeys[] = {"origin", "classname", "cast_shadows", "rcv_shadows",
                                 "polyentityindex"};

bool IsSkipKey(const char* key)
{
    for (const char* skip : kSkipKeys)
        if (std::strcmp(key, skip) == 0)
            return true;
    return false;
}

// The first 32 bytes of text, zero padded (no terminator when it fills them).
void CopyField(char field[MAP_NAME_SIZE], const char* text)
{
    std::memset(field, 0, MAP_NAME_SIZE);
    std::strncpy(field, text ? text : "", MAP_NAME_SIZE);
}

}  // namespace

int AddKeyValuePair(MapKeyValueList& list, const TR_KeyValue* pair)
{
    MapKeyValue node;
    CopyField(node.key, pair->key);
    CopyField(node.value, pair->value);
    std::string bytes(node.key, MAP_NAME_SIZE);
    bytes.append(node.value, MAP_NAME_SIZE);
    auto [position, added] = list.positions.try_emplace(bytes, static_cast<int>(list.pairs.size()));
    if (added)
        list.pairs.push_back(node);
    return position->second;
}

void CreateActor(MapWorld& world, TR_Entity* entity, int index)
{
    MapActor& actor = world.actors[index];
    actor.poly = -1;
    if (!TR_GetEntityKeyValueVector(entity, "origin", actor.origin))
        FatalError("CreateActor:  Unable to locate actor origin.\n");
    for (TR_KeyValue* pair = TR_GetKeyValues(entity)->next; pair; pair = pair->next)
        if (pair->key && !IsSkipKey(pair->key))
            actor.kvIndices.push_back(AddKeyValuePair(world.keyValues, pair));
}

void CreatePolyobj(MapWorld& world, TR_Entity* entity, int index)
{
    int poly = 0;
    if (!TR_GetEntityKeyValueInt(entity, "polyentityindex", &poly)) {
        char* name = nullptr;
        TR_GetEntityKeyValue(entity, "name", &name);
        std::printf("WARNING:  Invalid polyobj in CreatePolyobj (%s)\n", name ? name : "(null)");
        std::free(name);
        return;
    }
    if (poly < 0 || poly >= static_cast<int>(world.polyEntities.size())) {
        std::printf("WARNING:  Invalid polyentity index: %d\n", poly);
        return;
    }
    CreateActor(world, entity, index);
    world.actors[index].poly = poly;
}
