// MapWorld -> OBM binary map: a 108-byte header, then thirteen sections in
// one pass each. The two forward references (face to its light map's bytes,
// dimmer map to its own bytes) are written as -1 and patched by seeking
// back, so the file is never held in memory; the header is written last.
#include <climits>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fatal.h"
#include "mapworld.h"
#include "partial.h"
#include "safewrite.h"

namespace {

constexpr long OBM_HEADER_SIZE = 108;
constexpr char OBM_MAGIC[4] = {'O', 'B', 'M', ' '};
constexpr int OBM_HEADER_END = -1;
constexpr int OBM_PLACEHOLDER = -1;

// A face whose oriented normal points up more steeply than this is a floor.
constexpr float FLOOR_NORMAL_Z = 0.98f;
constexpr int FACE_FLAG_FLOOR = 0x1;
constexpr int FACE_FLAG_AGAINST_PLANE = 0x20;

// Size of the runtime's file buffer: sections are written in many small
// fields.
constexpr size_t OBM_FILE_BUFFER = 1 << 20;

struct ObmSection {
    int count;
    int offset;
};

struct ObmHeader {
    int fileSize;
    ObmSection textures, keyValues, vertices, planes;
    int faceCount, lightDataOffset, faceOffset;
    ObmSection textureSystems, bspNodes, actors, polyEntities, dimmers, dimmerMaps;
};

struct ObmWriter {
    FILE* file;
    std::string name;
    std::vector<int> surfOffsets;   // per face: position of its light data field
    std::vector<int> lightOffsets;  // per light map: position of its bytes
};

int Tell(ObmWriter& out)
{
    long position = std::ftell(out.file);
    if (position < 0 || position > INT_MAX)
        FatalError("OutputModel:  Unable to place %s within 2 GB", out.name.c_str());
    return static_cast<int>(position);
}

void Seek(ObmWriter& out, long position)
{
    if (std::fseek(out.file, position, SEEK_SET) != 0)
        FatalError("OutputModel:  Unable to seek in %s", out.name.c_str());
}

ObmSection BeginSection(ObmWriter& out, size_t count)
{
    return ObmSection{static_cast<int>(count), Tell(out)};
}

// An int16 field of the map; a value the engine would misread is fatal.
void WriteShort(ObmWriter& out, int value, const char* record, size_t index, const char* field)
{
    if (value < INT16_MIN || value > INT16_MAX)
        FailShortField(record, static_cast<int>(index), field, value);
    SafeWriteIntAsShort(value, out.file);
}

void WriteName(ObmWriter& out, const char name[MAP_NAME_SIZE])
{
    SafeWrite(name, 1, MAP_NAME_SIZE, out.file);
}

void WriteFloats(ObmWriter& out, const float* values, int count)
{
    for (int k = 0; k < count; k++)
        SafeWriteFloat(values[k], out.file);
}

void WriteShortFloats(ObmWriter& out, const float* values, int count)
{
    for (int k = 0; k < count; k++)
        SafeWriteFloatAsShort(values[k], out.file);
}

void WriteColors(ObmWriter& out, const std::vector<MapColor>& colors)
{
    for (const MapColor& color : colors)
        SafeWriteColorRGB(&color, out.file);
}

// `count` bytes of map data; a map without data is written as zeros.
void WriteMapBytes(ObmWriter& out, const std::vector<uint8_t>& data, int64_t count)
{
    if (!data.empty()) {
        SafeWrite(data.data(), 1, static_cast<int>(data.size()), out.file);
        return;
    }
    static const uint8_t zeros[4096] = {};
    for (int64_t left = count; left > 0; left -= sizeof zeros)
        SafeWrite(zeros, 1, static_cast<int>(left < 4096 ? left : 4096), out.file);
}

int64_t SampleCount(const MapLightMap& map)
{
    return static_cast<int64_t>(map.samplesU) * map.samplesV;
}

ObmSection WriteTextures(ObmWriter& out, const MapWorld& world)
{
    ObmSection section = BeginSection(out, world.textures.size());
    for (const MapTexture& texture : world.textures)
        WriteName(out, texture.name);
    return section;
}

ObmSection WriteKeyValues(ObmWriter& out, const MapWorld& world)
{
    ObmSection section = BeginSection(out, world.keyValues.pairs.size());
    for (const MapKeyValue& pair : world.keyValues.pairs) {
        WriteName(out, pair.key);
        WriteName(out, pair.value);
    }
    return section;
}

ObmSection WriteVertices(ObmWriter& out, const MapWorld& world)
{
    ObmSection section = BeginSection(out, world.vertices.size());
    for (const MapVertex& vertex : world.vertices) {
        SafeWriteFloat(vertex.x, out.file);
        SafeWriteFloat(vertex.y, out.file);
        SafeWriteFloat(vertex.z, out.file);
    }
    return section;
}

ObmSection WritePlanes(ObmWriter& out, const MapWorld& world)
{
    ObmSection section = BeginSection(out, world.planes.size());
    for (const MapPlane& plane : world.planes) {
        SafeWriteFloat(plane.nx, out.file);
        SafeWriteFloat(plane.ny, out.file);
        SafeWriteFloat(plane.nz, out.file);
        SafeWriteFloat(plane.nDotp, out.file);
    }
    return section;
}

ObmSection WriteTextureSystems(ObmWriter& out, const MapWorld& world)
{
    ObmSection section = BeginSection(out, world.textureSystems.size());
    for (const MapTextureSystem& system : world.textureSystems) {
        WriteFloats(out, system.M, 3);
        WriteFloats(out, system.N, 3);
    }
    return section;
}

void WriteFace(ObmWriter& out, MapWorld& world, size_t i)
{
    MapFace& face = world.faces[i];
    const MapLightMap& map = world.lightMaps[i];
    face.flags = FaceOutputFlags(face, world.planes[face.plane]);
    WriteShort(out, face.plane, "face", i, "plane");
    SafeWriteInt(face.flags, out.file);
    WriteShort(out, map.textureSystem, "face", i, "texture system");
    WriteShort(out, face.vertexCount, "face", i, "vertex count");
    for (int vertex : face.vertices)
        WriteShort(out, vertex, "face", i, "vertex");
    WriteColors(out, face.colors);
    WriteShort(out, -face.dimmerCount, "face", i, "dimmers");
    WriteColors(out, face.dimmerColors);
    WriteShort(out, map.texture, "face", i, "texture");
    WriteShort(out, map.samplesU, "face", i, "samples_u");
    WriteShort(out, map.samplesV, "face", i, "samples_v");
    SafeWriteFloat(map.originU, out.file);
    SafeWriteFloat(map.originV, out.file);
    SafeWriteFloat(map.originX, out.file);
    SafeWriteFloat(map.originY, out.file);
    SafeWriteFloat(map.originZ, out.file);
    out.surfOffsets[i] = Tell(out);
    SafeWriteInt(OBM_PLACEHOLDER, out.file);
}

ObmSection WriteFaces(ObmWriter& out, MapWorld& world)
{
    ObmSection section = BeginSection(out, world.faces.size());
    for (size_t i = 0; i < world.faces.size(); i++)
        WriteFace(out, world, i);
    return section;
}

ObmSection WriteBspNodes(ObmWriter& out, const MapWorld& world)
{
    ObmSection section = BeginSection(out, world.bspNodes.size());
    for (size_t i = 0; i < world.bspNodes.size(); i++) {
        const MapBspNode& node = world.bspNodes[i];
        // The engine reads the back range before the agree and disagree ones.
        const struct {
            int value;
            const char* field;
        } fields[] = {
            {node.posChild, "pos_child"},
            {node.negChild, "neg_child"},
            {node.plane, "plane"},
            {node.faceNumChildren, "face_num_children"},
            {node.faceStartFront, "face_start_front"},
            {node.faceNumFront, "face_num_front"},
            {node.faceStartBack, "face_start_back"},
            {node.faceNumBack, "face_num_back"},
            {node.faceStartAgree, "face_start_agree"},
            {node.faceNumAgree, "face_num_agree"},
            {node.faceStartDisagree, "face_start_disagree"},
            {node.faceNumDisagree, "face_num_disagree"},
        };
        for (const auto& field : fields)
            WriteShort(out, field.value, "BSP node", i, field.field);
        WriteShortFloats(out, node.bbMin, 3);
        WriteShortFloats(out, node.bbMax, 3);
        WriteShortFloats(out, node.bsCenter, 3);
        SafeWriteFloatAsShort(node.bsRadius, out.file);
    }
    return section;
}

ObmSection WriteActors(ObmWriter& out, const MapWorld& world)
{
    ObmSection section = BeginSection(out, world.actors.size());
    for (const MapActor& actor : world.actors) {
        SafeWriteInt(actor.poly, out.file);
        WriteFloats(out, actor.origin, 3);
        SafeWriteInt(static_cast<int>(actor.kvIndices.size()), out.file);
        for (int index : actor.kvIndices)
            SafeWriteInt(index, out.file);
    }
    return section;
}

ObmSection WritePolyEntities(ObmWriter& out, const MapWorld& world)
{
    ObmSection section = BeginSection(out, world.polyEntities.size());
    for (size_t i = 0; i < world.polyEntities.size(); i++) {
        WriteShort(out, world.polyEntities[i].startFace, "poly entity", i, "start_face");
        WriteShort(out, world.polyEntities[i].numFace, "poly entity", i, "num_face");
    }
    return section;
}

ObmSection WriteDimmers(ObmWriter& out, const MapWorld& world)
{
    ObmSection section = BeginSection(out, world.dimmers.size());
    for (size_t i = 0; i < world.dimmers.size(); i++) {
        const MapDimmer& dimmer = world.dimmers[i];
        WriteShort(out, dimmer.startDimmerMap, "dimmer", i, "start_dimmer_map");
        WriteShort(out, dimmer.numDimmerMap, "dimmer", i, "num_dimmer_map");
        WriteName(out, dimmer.name);
    }
    return section;
}

ObmSection WriteDimmerMaps(ObmWriter& out, MapWorld& world)
{
    ObmSection section = BeginSection(out, world.dimmerMaps.size());
    for (size_t i = 0; i < world.dimmerMaps.size(); i++) {
        MapDimmerMap& map = world.dimmerMaps[i];
        WriteShort(out, map.lightMap, "dimmer map", i, "light_map");
        WriteShort(out, map.dimmer, "dimmer map", i, "dimmer");
        map.dataSlot = Tell(out);
        SafeWriteInt(OBM_PLACEHOLDER, out.file);
    }
    return section;
}

int WriteLightData(ObmWriter& out, const MapWorld& world)
{
    int offset = Tell(out);
    for (size_t i = 0; i < world.lightMaps.size(); i++) {
        out.lightOffsets[i] = Tell(out);
        WriteMapBytes(out, world.lightMaps[i].data, SampleCount(world.lightMaps[i]));
    }
    return offset;
}

void WriteDimmerData(ObmWriter& out, const MapWorld& world)
{
    for (const MapDimmerMap& map : world.dimmerMaps) {
        int position = Tell(out);
        Seek(out, map.dataSlot);
        SafeWriteInt(position, out.file);
        Seek(out, position);
        WriteMapBytes(out, map.data, SampleCount(world.lightMaps[map.lightMap]));
    }
}

void PatchLightOffsets(ObmWriter& out)
{
    for (size_t i = 0; i < out.surfOffsets.size(); i++) {
        Seek(out, out.surfOffsets[i]);
        SafeWriteInt(out.lightOffsets[i], out.file);
    }
}

void WriteSection(ObmWriter& out, const ObmSection& section)
{
    SafeWriteInt(section.count, out.file);
    SafeWriteInt(section.offset, out.file);
}

void WriteHeader(ObmWriter& out, const ObmHeader& header)
{
    Seek(out, 0);
    SafeWrite(OBM_MAGIC, 1, sizeof OBM_MAGIC, out.file);
    SafeWriteIntAsShort(OBM_VERSION_MAJOR, out.file);
    SafeWriteIntAsShort(OBM_VERSION_MINOR, out.file);
    SafeWriteInt(header.fileSize, out.file);
    WriteSection(out, header.textures);
    WriteSection(out, header.keyValues);
    WriteSection(out, header.vertices);
    WriteSection(out, header.planes);
    SafeWriteInt(header.faceCount, out.file);
    SafeWriteInt(header.lightDataOffset, out.file);
    SafeWriteInt(header.faceOffset, out.file);
    WriteSection(out, header.textureSystems);
    WriteSection(out, header.bspNodes);
    WriteSection(out, header.actors);
    WriteSection(out, header.polyEntities);
    WriteSection(out, header.dimmers);
    WriteSection(out, header.dimmerMaps);
    SafeWriteInt(OBM_HEADER_END, out.file);
}

}  // namespace

int FaceOutputFlags(const MapFace& face, const MapPlane& plane)
{
    // Compared in single precision, so that a normal read as 0.98 is not a
    // floor; a NaN compares false and adds nothing.
    int flags = face.flags;
    if (face.normalAgree != 0) {
        if (plane.nz > FLOOR_NORMAL_Z)
            flags |= FACE_FLAG_FLOOR;
    } else {
        flags |= FACE_FLAG_AGAINST_PLANE;
        if (-plane.nz > FLOOR_NORMAL_Z)
            flags |= FACE_FLAG_FLOOR;
    }
    return flags;
}

void OutputModel(MapWorld& world, const char* obmName)
{
    ObmWriter out{OpenPartialOutput(obmName), obmName, {}, {}};
    std::setvbuf(out.file, nullptr, _IOFBF, OBM_FILE_BUFFER);
    ObmHeader header{};
    Seek(out, OBM_HEADER_SIZE);
    header.textures = WriteTextures(out, world);
    header.keyValues = WriteKeyValues(out, world);
    header.vertices = WriteVertices(out, world);
    header.planes = WritePlanes(out, world);
    header.textureSystems = WriteTextureSystems(out, world);
    out.surfOffsets.assign(world.faces.size(), 0);
    out.lightOffsets.assign(world.lightMaps.size(), 0);
    ObmSection faces = WriteFaces(out, world);
    header.faceCount = faces.count;
    header.faceOffset = faces.offset;
    header.bspNodes = WriteBspNodes(out, world);
    header.actors = WriteActors(out, world);
    header.polyEntities = WritePolyEntities(out, world);
    header.dimmers = WriteDimmers(out, world);
    header.dimmerMaps = WriteDimmerMaps(out, world);
    header.lightDataOffset = WriteLightData(out, world);
    WriteDimmerData(out, world);
    header.fileSize = Tell(out);
    PatchLightOffsets(out);
    WriteHeader(out, header);
    CommitPartialOutput(out.file, obmName);
}
