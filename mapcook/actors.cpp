// Actor and poly-object entities -> actor records with their key-value pairs
// shared through one list.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fatal.h"
#include "mapworld.h"
#include "safewrite.h"
#include "tablelib.h"

namespace {

// Keys that the actor record holds itself or that only the tools use.
const char* const kSkipKeys[] = {
    "origin", "classname", "cast_shadows", "rcv_shadows", "polyentityindex"};

// The comparison is exact and minds case, so "Origin" would be kept as an ordinary pair.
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
    // The bytes after the text are zero, so AddKeyValuePair can compare whole fields; null text
    // gives an all-zero field.
    std::memset(field, 0, MAP_NAME_SIZE);
    std::strncpy(field, text ? text : "", MAP_NAME_SIZE);
}

} // namespace

// Returns the pair's place in the shared list, adding it only when new. In a list of five a new
// pair gets 5, while a repeat of the third gets 2. Texts that differ only after the field's end
// count as equal.
int AddKeyValuePair(MapKeyValueList& list, const TR_KeyValue* pair)
{
    MapKeyValue node;
    CopyField(node.key, pair->key);
    CopyField(node.value, pair->value);
    // The length is given because the padding zeros would otherwise end the string early.
    std::string bytes(node.key, MAP_NAME_SIZE);
    bytes.append(node.value, MAP_NAME_SIZE);
    int position = static_cast<int>(list.pairs.size());
    AllocateOrFail(
        [&] {
            // The place is entered before the pair is stored. Running out of memory between the
            // two would leave them out of step, but the failure ends the program.
            auto [found, added] = list.positions.try_emplace(bytes, position);
            if (added)
                list.pairs.push_back(node);
            position = found->second;
        },
        [] { FailCoded("AddKeyValuePair:  Unable to malloc kvnode\n"); });
    return position;
}

void CreateActor(MapWorld& world, TR_Entity* entity, int index)
{
    MapActor& actor = world.actors[index];
    // Marks an actor without a poly entity; CreatePolyobj replaces it afterwards.
    actor.poly = -1;
    if (!TR_GetEntityKeyValueVector(entity, "origin", actor.origin))
        FatalError("CreateActor:  Unable to locate actor origin.\n");
    // The walk begins after the node TR_GetKeyValues returns, so that node is not stored as a
    // pair.
    for (TR_KeyValue* pair = TR_GetKeyValues(entity)->next; pair; pair = pair->next) {
        if (!pair->key || IsSkipKey(pair->key))
            continue;
        const int position = AddKeyValuePair(world.keyValues, pair);
        AllocateOrFail([&] { actor.kvIndices.push_back(position); },
                       [&] {
                           FatalError("SafeRealloc:  Unable to realloc %d bytes\n",
                                      static_cast<int>((actor.kvIndices.size() + 1) * sizeof(int)));
                       });
    }
}

void CreatePolyobj(MapWorld& world, TR_Entity* entity, int index)
{
    int poly = 0;
    if (!TR_GetEntityKeyValueInt(entity, "polyentityindex", &poly)) {
        char* name = nullptr;
        TR_GetEntityKeyValue(entity, "name", &name);
        std::printf("WARNING:  Invalid polyobj in CreatePolyobj (%s)\n", name ? name : "(null)");
        std::free(name);
        // Both early returns come before CreateActor, so a rejected entity leaves its actor record
        // untouched.
        return;
    }
    if (poly < 0 || poly >= static_cast<int>(world.polyEntities.size())) {
        std::printf("WARNING:  Invalid polyentity index: %d\n", poly);
        return;
    }
    CreateActor(world, entity, index);
    // Must follow CreateActor, which sets poly to -1.
    world.actors[index].poly = poly;
}
