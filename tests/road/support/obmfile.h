// An OBM map read back: its header, and the layout its sections must have
// for the lit world it was made from.
#pragma once

#include "litfile.h"
#include "testcommon.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr int OBM_HEADER_SIZE = 108;

// The sections in file order.
enum ObmSectionKind {
    OBM_TEXTURES,
    OBM_KEY_VALUES,
    OBM_VERTICES,
    OBM_PLANES,
    OBM_TEXTURE_SYSTEMS,
    OBM_FACES,
    OBM_BSP_NODES,
    OBM_ACTORS,
    OBM_POLY_ENTITIES,
    OBM_DIMMERS,
    OBM_DIMMER_MAPS,
    OBM_LIGHT_DATA,
    OBM_DIMMER_DATA,
    OBM_SECTION_COUNT
};

struct ObmSection {
    const char* name;
    int count;  // records, -1 for the two data sections
    int offset; // from the header
};

struct ObmHeader {
    std::string magic;
    int major = 0, minor = 0, fileSize = 0, last = 0;
    ObmSection sections[OBM_SECTION_COUNT];
};

ObmHeader ReadObmHeader(const std::vector<uint8_t>& bytes);

// The byte size each section must have for the lit world: fixed records
// times the world's counts, the faces and actors by their own lengths, the
// data sections by the samples of their maps.
std::vector<long> ExpectedSectionSizes(const LitFile& lit);

// The key-value pairs the map's actors share, each text cut to its 32-byte
// field, in order of first use; and the positions each actor refers to.
struct SharedPairs {
    KeyPairs pairs;
    std::vector<std::vector<int>> actorIndices;
};
SharedPairs ShareActorPairs(const LitFile& lit);
