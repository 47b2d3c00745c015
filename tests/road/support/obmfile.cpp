/*
 * Reads the header of a map and, separately, works out from the lit world how large each section
 * has to be, so that the two can be compared. Both results are indexed by ObmSectionKind. The
 * sizes depend on ShareActorPairs, because pairs shared between actors decide the length of both
 * the key-value and the actor section.
 */
#include "obmfile.h"

#include <algorithm>
#include <stdexcept>

namespace {

// Fixed record sizes of the map's sections.
constexpr int TEXTURE_RECORD = 32;
// Two text fields of PAIR_TEXT_FIELD bytes, key and value.
constexpr int KEY_VALUE_RECORD = 64;
constexpr int VERTEX_RECORD = 12;
constexpr int PLANE_RECORD = 16;
constexpr int TEXTURE_SYSTEM_RECORD = 24;
constexpr int BSP_NODE_RECORD = 44;
constexpr int POLY_ENTITY_RECORD = 4;
constexpr int DIMMER_RECORD = 36;
constexpr int DIMMER_MAP_RECORD = 8;
// A face: 42 bytes, 5 per vertex and 3 per vertex and dimmer map.
constexpr int FACE_FIXED = 42, FACE_PER_VERTEX = 5, FACE_PER_DIMMER_COLOR = 3;
// An actor: 20 bytes and 4 per pair it refers to.
constexpr int ACTOR_FIXED = 20, ACTOR_PER_PAIR = 4;
// Key and value fields of a shared pair.
constexpr size_t PAIR_TEXT_FIELD = 32;

// Keys of an actor entity that never become pairs.
const char* const ACTOR_SKIP_KEYS[] = {
    "origin", "classname", "cast_shadows", "rcv_shadows", "polyentityindex"};

struct HeaderPlace {
    const char* name;
    int countAt, offsetAt; // -1: not in the header
};

// Rows must stay in the order of ObmSectionKind, which indexes them. The faces' count and offset
// are not neighbours: the four bytes between them, at 48, hold the offset of the light map data.
const HeaderPlace HEADER_PLACES[OBM_SECTION_COUNT] = {
    {"textures", 12, 16},        {"key-value pairs", 20, 24}, {"vertices", 28, 32},
    {"planes", 36, 40},          {"texture systems", 56, 60}, {"faces", 44, 52},
    {"BSP nodes", 64, 68},       {"actors", 72, 76},          {"poly entities", 80, 84},
    {"dimmers", 88, 92},         {"dimmer maps", 96, 100},    {"light map data", -1, 48},
    {"dimmer map data", -1, -1},
};

bool SkippedKey(const std::string& key)
{
    for (const char* skip : ACTOR_SKIP_KEYS)
        if (key == skip)
            return true;
    return false;
}

} // namespace

ObmHeader ReadObmHeader(const std::vector<uint8_t>& bytes)
{
    // The farthest field starts at 104 and ends at 108, the header size, so this one check covers
    // all the reads below. The values themselves are returned as found.
    if (bytes.size() < OBM_HEADER_SIZE)
        throw std::runtime_error("a map of " + std::to_string(bytes.size()) +
                                 " bytes has no whole header");
    ObmHeader h;
    h.magic.assign(bytes.begin(), bytes.begin() + 4);
    h.major = ReadInt16(bytes, 4);
    h.minor = ReadInt16(bytes, 6);
    h.fileSize = ReadInt32(bytes, 8);
    h.last = ReadInt32(bytes, 104);
    for (int s = 0; s < OBM_SECTION_COUNT; s++) {
        const HeaderPlace& place = HEADER_PLACES[s];
        h.sections[s] = {place.name, place.countAt < 0 ? -1 : ReadInt32(bytes, place.countAt),
                         place.offsetAt < 0 ? -1 : ReadInt32(bytes, place.offsetAt)};
    }
    return h;
}

SharedPairs ShareActorPairs(const LitFile& lit)
{
    SharedPairs shared;
    for (const KeyPairs& actor : lit.actors) {
        // Added before any key is looked at, so an actor without pairs still has an empty list and
        // positions match lit.actors.
        std::vector<int>& indices = shared.actorIndices.emplace_back();
        for (const auto& [key, value] : actor) {
            if (SkippedKey(key))
                continue;
            // Cut before the search, so values that differ only after 32 characters share one
            // pair.
            std::pair<std::string, std::string> cut{
                key.substr(0, PAIR_TEXT_FIELD), value.substr(0, PAIR_TEXT_FIELD)};
            auto found = std::find(shared.pairs.begin(), shared.pairs.end(), cut);
            // For a new pair the distance equals the current size, which is where push_back will
            // put it: with 3 pairs stored it gets 3. It must be taken first, as push_back may
            // invalidate `found`.
            indices.push_back(static_cast<int>(found - shared.pairs.begin()));
            if (found == shared.pairs.end())
                shared.pairs.push_back(cut);
        }
    }
    return shared;
}

std::vector<long> ExpectedSectionSizes(const LitFile& lit)
{
    std::vector<long> sizes(OBM_SECTION_COUNT, 0);
    sizes[OBM_TEXTURES] = long(TEXTURE_RECORD) * lit.textures;
    SharedPairs shared = ShareActorPairs(lit);
    sizes[OBM_KEY_VALUES] = long(KEY_VALUE_RECORD) * long(shared.pairs.size());
    sizes[OBM_VERTICES] = long(VERTEX_RECORD) * long(lit.worldVertices.size());
    sizes[OBM_PLANES] = long(PLANE_RECORD) * long(lit.planes.size());
    sizes[OBM_TEXTURE_SYSTEMS] = long(TEXTURE_SYSTEM_RECORD) * long(lit.systems.size());
    // Counted by light map number but read by face number below, so this relies on face f using
    // light map f.
    std::vector<int> dimmerMapsOfFace(lit.faces.size(), 0);
    for (const LitDimmerMap& dm : lit.dimmerMaps)
        dimmerMapsOfFace.at(dm.lightMap)++;
    for (size_t f = 0; f < lit.faces.size(); f++) {
        int n = lit.faces[f].nverts;
        // A face of 4 vertices with 2 dimmer maps takes 42 + 20 + 24 = 86 bytes.
        sizes[OBM_FACES] +=
            FACE_FIXED + FACE_PER_VERTEX * n + FACE_PER_DIMMER_COLOR * n * dimmerMapsOfFace[f];
    }
    sizes[OBM_BSP_NODES] = long(BSP_NODE_RECORD) * long(lit.nodes.size());
    for (const std::vector<int>& indices : shared.actorIndices)
        sizes[OBM_ACTORS] += ACTOR_FIXED + ACTOR_PER_PAIR * long(indices.size());
    sizes[OBM_POLY_ENTITIES] = long(POLY_ENTITY_RECORD) * long(lit.polyEntities.size());
    sizes[OBM_DIMMERS] = long(DIMMER_RECORD) * lit.dimmers;
    sizes[OBM_DIMMER_MAPS] = long(DIMMER_MAP_RECORD) * long(lit.dimmerMaps.size());
    // One byte per sample, widened to long before multiplying.
    for (const LitLightMap& map : lit.lightMaps)
        sizes[OBM_LIGHT_DATA] += long(map.samplesU) * map.samplesV;
    // A light map counts once for each dimmer map that names it: 8 by 4 samples with two dimmer
    // maps add 32 bytes to the light data and 64 here.
    for (const LitDimmerMap& dm : lit.dimmerMaps) {
        const LitLightMap& map = lit.lightMaps.at(dm.lightMap);
        sizes[OBM_DIMMER_DATA] += long(map.samplesU) * map.samplesV;
    }
    return sizes;
}
