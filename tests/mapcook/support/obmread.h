// Reads an OBM binary map back field by field, following the header's
// counts and offsets, so that tests can check every section.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct ObmHeaderRead {
    std::string magic;
    int major, minor, fileSize;
    int textureCount, textureOffset, keyValueCount, keyValueOffset;
    int vertexCount, vertexOffset, planeCount, planeOffset;
    int faceCount, lightDataOffset, faceOffset;
    int textureSystemCount, textureSystemOffset, bspNodeCount, bspNodeOffset;
    int actorCount, actorOffset, polyEntityCount, polyEntityOffset;
    int dimmerCount, dimmerOffset, dimmerMapCount, dimmerMapOffset;
    int end;
};

using ObmRgb = std::array<int, 3>;

struct ObmFaceRead {
    int offset, size; // where the record starts and its length in bytes
    int plane, flags, textureSystem, vertexCount;
    std::vector<int> vertices;
    std::vector<ObmRgb> colors;
    int dimmers;
    std::vector<ObmRgb> dimmerColors;
    int texture, samplesU, samplesV;
    float originU, originV, originX, originY, originZ;
    int lightData;
};

struct ObmBspNodeRead {
    // posChild, negChild, plane, faceNumChildren, faceStartFront,
    // faceNumFront, faceStartBack, faceNumBack, faceStartAgree, faceNumAgree,
    // faceStartDisagree, faceNumDisagree
    std::array<int, 12> shorts;
    std::array<int, 10> bounds; // bbMin, bbMax, bsCenter, bsRadius as int16
};

struct ObmActorRead {
    int poly;
    std::array<float, 3> origin;
    std::vector<int> keyValues;
};

struct ObmDimmerRead {
    int startDimmerMap, numDimmerMap;
    std::string name; // all 32 bytes
};

struct ObmDimmerMapRead {
    int lightMap, dimmer, dataOffset;
};

struct ObmFile {
    std::vector<uint8_t> bytes;
    ObmHeaderRead header;
    std::vector<std::string> textures;                          // all 32 bytes of each
    std::vector<std::pair<std::string, std::string>> keyValues; // 32 bytes each
    std::vector<std::array<float, 3>> vertices;
    std::vector<std::array<float, 4>> planes;
    std::vector<std::array<float, 6>> textureSystems; // M then N
    std::vector<ObmFaceRead> faces;
    int facesEnd;
    std::vector<ObmBspNodeRead> bspNodes;
    std::vector<ObmActorRead> actors;
    int actorsEnd;
    std::vector<std::array<int, 2>> polyEntities;
    std::vector<ObmDimmerRead> dimmers;
    std::vector<ObmDimmerMapRead> dimmerMaps;
};

// Reads the file; throws when a record runs past its end.
ObmFile ReadObm(const std::string& path);

// Little-endian values at a byte offset of the file (throw past its end).
int ObmShort(const ObmFile& obm, int64_t offset);
int ObmInt(const ObmFile& obm, int64_t offset);
