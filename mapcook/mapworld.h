// The map converter's model of a lit level: one counted array per kind of
// record, filled from a TN3 table file and its binary companion, then
// written out as an OBM binary map.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

struct TR_Entity;
struct TR_KeyValue;

// Names and key-value texts are stored in fixed fields of this many bytes.
constexpr int MAP_NAME_SIZE = 32;

// OBM format version written in the header and announced by the program.
constexpr int OBM_VERSION_MAJOR = 10;
constexpr int OBM_VERSION_MINOR = 5;

// The only TN3 lit-world version this converter reads.
constexpr int TN3_VERSION = 3;

struct MapColor {
    uint8_t r, g, b;
};

struct MapTexture {
    char name[MAP_NAME_SIZE]; // at most 31 characters, zero padded
    int loaded;               // always 1
    int transparent;
    int bin;
};

struct MapVertex {
    float x, y, z;
};

struct MapPlane {
    float nx, ny, nz, nDotp;
};

struct MapTextureSystem {
    int bad, texture, orientation, matchesOrientation, isStandardScale, isStandardOffset;
    float M[3], N[3], P[3];
    float lengthM, lengthN; // set (and M, N normalised) only when bad is 0
};

struct MapFace {
    int plane, texture, normalAgree, textureSystem, lightMap;
    int vertexCount;
    int dimmerCount;   // dimmer maps that name this face
    int dimmersPlaced; // dimmer colour slots filled so far
    int flags;
    std::vector<int> vertices;          // world vertex indices, loop order
    std::vector<MapColor> colors;       // one per vertex
    std::vector<MapColor> dimmerColors; // vertexCount per dimmer map, slot after slot
};

struct MapLightMap {
    int bad, texture;
    float originU, originV;
    int samplesU, samplesV;
    int textureSystem;
    float originX, originY, originZ;
    int bin;
    std::vector<uint8_t> data; // samplesU x samplesV bytes; empty = no record (written as zeros)
};

// Bytes of the light map's samples (and of each dimmer map on its face).
inline int64_t SampleCount(const MapLightMap& map)
{
    return static_cast<int64_t>(map.samplesU) * map.samplesV;
}

struct MapBspNode {
    int posChild, negChild, plane;
    int faceNumChildren;
    int faceStartFront, faceNumFront, faceStartAgree, faceNumAgree;
    int faceStartDisagree, faceNumDisagree, faceStartBack, faceNumBack;
    float bbMin[3], bbMax[3], bsCenter[3];
    float bsRadius;
};

struct MapPolyEntity {
    int startFace, numFace;
};

struct MapActor {
    int poly; // -1 for an actor entity, else the poly entity index
    float origin[3];
    std::vector<int> kvIndices; // positions in the shared key-value list
};

struct MapDimmer {
    int startDimmerMap, numDimmerMap;
    char name[MAP_NAME_SIZE];
};

// colorCount of a dimmer map read from a table without "ncolors".
constexpr int DIMMER_COLORS_ABSENT = -1;

struct MapDimmerMap {
    int dimmer, lightMap, bin;
    std::vector<uint8_t> data; // its light map's sample count of bytes; empty = written as zeros
    long dataSlot;             // file position of its data offset field (OBM writer)
    std::vector<MapColor> colors;
    int colorCount; // DIMMER_COLORS_ABSENT when the table has no "ncolors"
};

struct MapKeyValue {
    char key[MAP_NAME_SIZE]; // no terminator when the text filled all 32 bytes
    char value[MAP_NAME_SIZE];
};

// The key-value pairs shared by all actors, each distinct pair once, in
// order of first appearance.
struct MapKeyValueList {
    std::vector<MapKeyValue> pairs;
    std::unordered_map<std::string, int> positions; // key and value bytes -> position
};

struct MapWorld {
    std::vector<MapTexture> textures;
    std::vector<MapTextureSystem> textureSystems;
    std::vector<MapVertex> vertices;
    std::vector<MapPlane> planes;
    std::vector<MapFace> faces;
    std::vector<MapLightMap> lightMaps;
    std::vector<MapBspNode> bspNodes;
    std::vector<MapPolyEntity> polyEntities;
    std::vector<MapActor> actors;
    std::vector<MapDimmer> dimmers;
    std::vector<MapDimmerMap> dimmerMaps;
    MapKeyValueList keyValues;
};

// ---------------------------------------------------------------------------
// Loading (TN3 and its companion -> MapWorld)

// Loads the TN3 file: the lit-world tables, the actors and poly objects, and
// the derived per-face and texture-system data. Every failure is fatal.
void OR_Load(MapWorld& world, const char* tn3Name);

// Builds the arrays from the "bsp-faces-light" entity's tables, checks them
// and reads the light and dimmer map bytes from the binary companion.
void ReadBsp(MapWorld& world, TR_Entity* entity, const char* tn3Name);

// Fills actor record `index` from an "actor" entity.
void CreateActor(MapWorld& world, TR_Entity* entity, int index);

// Fills actor record `index` from a "polyentity" entity; an entity without a
// valid "polyentityindex" leaves the record all zero and prints a warning.
void CreatePolyobj(MapWorld& world, TR_Entity* entity, int index);

// Position of the pair in the shared list, appending it when it is new.
int AddKeyValuePair(MapKeyValueList& list, const TR_KeyValue* pair);

// Light maps take their face's texture and texture system; texture systems
// that are not bad get unit M and N with their lengths.
void DeriveFaceData(MapWorld& world);

// ---------------------------------------------------------------------------
// Writing (MapWorld -> OBM)

// Writes the OBM file under `obmName`. The file appears only when the whole
// map was written; a failed run leaves any earlier file of that name as it was.
void OutputModel(MapWorld& world, const char* obmName);

// Flags of a face as written: its loaded flags plus 0x1 (faces the floor)
// and 0x20 (drawn against its plane's normal).
int FaceOutputFlags(const MapFace& face, const MapPlane& plane);

// ---------------------------------------------------------------------------
// File names

// `name` with "." and `extension` appended unless it already ends in a
// three-letter extension.
std::string DefaultExtension(const std::string& name, const char* extension);

// `name` with its three-letter extension replaced by `extension`, or with
// "." and `extension` appended when it has none.
std::string ForceExtension(const std::string& name, const char* extension);
