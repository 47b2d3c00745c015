// MapWorld -> OBM binary map: a 108-byte header, then thirteen sections in
// one pass each. The two forward references (face to its light map's bytes,
// dimmer map to its own bytes) are written as -1 and patched by seeking
// back, a small window at a time, so the file is never held in memory; the
// header is written last.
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
// Records that an int16 index field can number: 0 .. 32767.
constexpr size_t OBM_MAX_INDEXED_RECORDS = size_t(INT16_MAX) + 1;

// A face whose oriented normal points up more steeply than this is a floor.
constexpr float FLOOR_NORMAL_Z = 0.98f;
constexpr int FACE_FLAG_FLOOR = 0x1;
constexpr int FACE_FLAG_AGAINST_PLANE = 0x20;

// Size of the runtime's file buffer: sections are written in many small
// fields.
constexpr size_t OBM_FILE_BUFFER = 1 << 20;
// Bytes of the file read back at a time to patch its placeholders.
constexpr size_t OBM_PATCH_WINDOW = 1 << 16;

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

// The open map and where the next byte goes: every write goes through the
// Put functions below, which keep `position`, so that noting an offset costs
// no call into the file system.
struct ObmWriter {
    FILE* file;
    std::string name;
    int64_t position;
    std::vector<int> surfOffsets;  // per face: position of its light data field
    std::vector<int> lightOffsets; // per light map: position of its bytes
    std::vector<uint8_t> window;   // the stretch of the file being patched
};

// A placeholder already written and the value it stands for.
struct ObmPatch {
    int position;
    int value;
};

int Tell(const ObmWriter& out)
{
    if (out.position > INT_MAX)
        FatalError("OutputModel:  %s would pass 2 GB", out.name.c_str());
    return static_cast<int>(out.position);
}

void Seek(ObmWriter& out, long position)
{
    if (std::fseek(out.file, position, SEEK_SET) != 0)
        FatalError("OutputModel:  Unable to seek in %s", out.name.c_str());
    out.position = position;
}

void PutInt(ObmWriter& out, int value)
{
    SafeWriteInt(value, out.file);
    out.position += 4;
}

void PutFloat(ObmWriter& out, float value)
{
    SafeWriteFloat(value, out.file);
    out.position += 4;
}

void PutShortFloat(ObmWriter& out, float value)
{
    SafeWriteFloatAsShort(value, out.file);
    out.position += 2;
}

void PutBytes(ObmWriter& out, const void* bytes, int count)
{
    SafeWrite(bytes, 1, count, out.file);
    out.position += count;
}

ObmSection BeginSection(ObmWriter& out, size_t count)
{
    return ObmSection{static_cast<int>(count), Tell(out)};
}

// An int16 field of the map; a value the engine would misread is fatal.
void PutShort(ObmWriter& out, int value, const char* record, size_t index, const char* field)
{
    if (value < INT16_MIN || value > INT16_MAX)
        FailShortField(record, static_cast<int>(index), field, value);
    SafeWriteIntAsShort(value, out.file);
    out.position += 2;
}

// The records an int16 index field numbers, for the message when the level
// holds more of them than 16 bits can number.
struct IndexedRecords {
    const char* name;
    size_t count;
};

// An int16 field holding an index into records.
void PutIndex(ObmWriter& out, int value, const char* record, size_t index, const char* field,
              IndexedRecords records)
{
    if ((value < INT16_MIN || value > INT16_MAX) && records.count > OBM_MAX_INDEXED_RECORDS)
        FailIndexedCount(record, static_cast<int>(index), field, value, records.name, records.count,
                         OBM_MAX_INDEXED_RECORDS);
    PutShort(out, value, record, index, field);
}

void PutName(ObmWriter& out, const char name[MAP_NAME_SIZE])
{
    PutBytes(out, name, MAP_NAME_SIZE);
}

void PutFloats(ObmWriter& out, const float* values, int count)
{
    for (int k = 0; k < count; k++)
        PutFloat(out, values[k]);
}

void PutShortFloats(ObmWriter& out, const float* values, int count)
{
    for (int k = 0; k < count; k++)
        PutShortFloat(out, values[k]);
}

void PutColors(ObmWriter& out, const std::vector<MapColor>& colors)
{
    for (const MapColor& color : colors)
        SafeWriteColorRGB(&color, out.file);
    out.position += 3 * static_cast<int64_t>(colors.size());
}

// `count` bytes of map data; a map without data is written as zeros.
void WriteMapBytes(ObmWriter& out, const std::vector<uint8_t>& data, int64_t count)
{
    if (!data.empty()) {
        PutBytes(out, data.data(), static_cast<int>(data.size()));
        return;
    }
    static const uint8_t zeros[4096] = {};
    for (int64_t left = count; left > 0; left -= sizeof zeros)
        PutBytes(out, zeros, static_cast<int>(left < 4096 ? left : 4096));
}

ObmSection WriteTextures(ObmWriter& out, const MapWorld& world)
{
    ObmSection section = BeginSection(out, world.textures.size());
    for (const MapTexture& texture : world.textures)
        PutName(out, texture.name);
    return section;
}

ObmSection WriteKeyValues(ObmWriter& out, const MapWorld& world)
{
    ObmSection section = BeginSection(out, world.keyValues.pairs.size());
    for (const MapKeyValue& pair : world.keyValues.pairs) {
        PutName(out, pair.key);
        PutName(out, pair.value);
    }
    return section;
}

ObmSection WriteVertices(ObmWriter& out, const MapWorld& world)
{
    ObmSection section = BeginSection(out, world.vertices.size());
    for (const MapVertex& vertex : world.vertices) {
        PutFloat(out, vertex.x);
        PutFloat(out, vertex.y);
        PutFloat(out, vertex.z);
    }
    return section;
}

ObmSection WritePlanes(ObmWriter& out, const MapWorld& world)
{
    ObmSection section = BeginSection(out, world.planes.size());
    for (const MapPlane& plane : world.planes) {
        PutFloat(out, plane.nx);
        PutFloat(out, plane.ny);
        PutFloat(out, plane.nz);
        PutFloat(out, plane.nDotp);
    }
    return section;
}

ObmSection WriteTextureSystems(ObmWriter& out, const MapWorld& world)
{
    ObmSection section = BeginSection(out, world.textureSystems.size());
    for (const MapTextureSystem& system : world.textureSystems) {
        PutFloats(out, system.M, 3);
        PutFloats(out, system.N, 3);
    }
    return section;
}

void WriteFace(ObmWriter& out, MapWorld& world, size_t i)
{
    MapFace& face = world.faces[i];
    const MapLightMap& map = world.lightMaps[i];
    face.flags = FaceOutputFlags(face, world.planes[face.plane]);
    PutIndex(out, face.plane, "face", i, "plane", {"planes", world.planes.size()});
    PutInt(out, face.flags);
    PutIndex(out, map.textureSystem, "face", i, "texture system",
             {"texture systems", world.textureSystems.size()});
    PutShort(out, face.vertexCount, "face", i, "vertex count");
    for (int vertex : face.vertices)
        PutIndex(out, vertex, "face", i, "vertex", {"world vertices", world.vertices.size()});
    PutColors(out, face.colors);
    PutShort(out, -face.dimmerCount, "face", i, "dimmers");
    PutColors(out, face.dimmerColors);
    PutIndex(out, map.texture, "face", i, "texture", {"textures", world.textures.size()});
    PutShort(out, map.samplesU, "face", i, "samples_u");
    PutShort(out, map.samplesV, "face", i, "samples_v");
    PutFloat(out, map.originU);
    PutFloat(out, map.originV);
    PutFloat(out, map.originX);
    PutFloat(out, map.originY);
    PutFloat(out, map.originZ);
    out.surfOffsets[i] = Tell(out);
    PutInt(out, OBM_PLACEHOLDER);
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
        const IndexedRecords nodes = {"BSP nodes", world.bspNodes.size()};
        const IndexedRecords planes = {"planes", world.planes.size()};
        const IndexedRecords faces = {"faces", world.faces.size()};
        // The engine reads the back range before the agree and disagree ones.
        const struct {
            int value;
            const char* field;
            IndexedRecords records;
        } fields[] = {
            {node.posChild, "pos_child", nodes},
            {node.negChild, "neg_child", nodes},
            {node.plane, "plane", planes},
            {node.faceNumChildren, "face_num_children", faces},
            {node.faceStartFront, "face_start_front", faces},
            {node.faceNumFront, "face_num_front", faces},
            {node.faceStartBack, "face_start_back", faces},
            {node.faceNumBack, "face_num_back", faces},
            {node.faceStartAgree, "face_start_agree", faces},
            {node.faceNumAgree, "face_num_agree", faces},
            {node.faceStartDisagree, "face_start_disagree", faces},
            {node.faceNumDisagree, "face_num_disagree", faces},
        };
        for (const auto& field : fields)
            PutIndex(out, field.value, "BSP node", i, field.field, field.records);
        PutShortFloats(out, node.bbMin, 3);
        PutShortFloats(out, node.bbMax, 3);
        PutShortFloats(out, node.bsCenter, 3);
        PutShortFloat(out, node.bsRadius);
    }
    return section;
}

ObmSection WriteActors(ObmWriter& out, const MapWorld& world)
{
    ObmSection section = BeginSection(out, world.actors.size());
    for (const MapActor& actor : world.actors) {
        PutInt(out, actor.poly);
        PutFloats(out, actor.origin, 3);
        PutInt(out, static_cast<int>(actor.kvIndices.size()));
        for (int index : actor.kvIndices)
            PutInt(out, index);
    }
    return section;
}

ObmSection WritePolyEntities(ObmWriter& out, const MapWorld& world)
{
    ObmSection section = BeginSection(out, world.polyEntities.size());
    for (size_t i = 0; i < world.polyEntities.size(); i++) {
        const IndexedRecords faces = {"faces", world.faces.size()};
        PutIndex(out, world.polyEntities[i].startFace, "poly entity", i, "start_face", faces);
        PutIndex(out, world.polyEntities[i].numFace, "poly entity", i, "num_face", faces);
    }
    return section;
}

ObmSection WriteDimmers(ObmWriter& out, const MapWorld& world)
{
    ObmSection section = BeginSection(out, world.dimmers.size());
    for (size_t i = 0; i < world.dimmers.size(); i++) {
        const MapDimmer& dimmer = world.dimmers[i];
        const IndexedRecords maps = {"dimmer maps", world.dimmerMaps.size()};
        PutIndex(out, dimmer.startDimmerMap, "dimmer", i, "start_dimmer_map", maps);
        PutIndex(out, dimmer.numDimmerMap, "dimmer", i, "num_dimmer_map", maps);
        PutName(out, dimmer.name);
    }
    return section;
}

ObmSection WriteDimmerMaps(ObmWriter& out, MapWorld& world)
{
    ObmSection section = BeginSection(out, world.dimmerMaps.size());
    for (size_t i = 0; i < world.dimmerMaps.size(); i++) {
        MapDimmerMap& map = world.dimmerMaps[i];
        PutIndex(out, map.lightMap, "dimmer map", i, "light_map",
                 {"light maps", world.lightMaps.size()});
        PutIndex(out, map.dimmer, "dimmer map", i, "dimmer", {"dimmers", world.dimmers.size()});
        map.dataSlot = Tell(out);
        PutInt(out, OBM_PLACEHOLDER);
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

// Writes each dimmer map's bytes and notes the patch of its data offset.
void WriteDimmerData(ObmWriter& out, const MapWorld& world, std::vector<ObmPatch>& patches)
{
    for (const MapDimmerMap& map : world.dimmerMaps) {
        patches.push_back(ObmPatch{static_cast<int>(map.dataSlot), Tell(out)});
        WriteMapBytes(out, map.data, SampleCount(world.lightMaps[map.lightMap]));
    }
}

// Seeks back to the placeholders (in increasing positions) and writes their
// values. A window of the file is read, patched and written again, so that
// a hundred thousand faces cost a few hundred seeks, not two per face.
void ApplyPatches(ObmWriter& out, const std::vector<ObmPatch>& patches)
{
    size_t first = 0;
    while (first < patches.size()) {
        const int start = patches[first].position;
        size_t last = first;
        while (last + 1 < patches.size() &&
               patches[last + 1].position + 4 - start <= static_cast<int>(OBM_PATCH_WINDOW))
            last++;
        const int length = patches[last].position + 4 - start;
        out.window.resize(length);
        Seek(out, start);
        if (std::fread(out.window.data(), 1, length, out.file) != static_cast<size_t>(length))
            FatalError("OutputModel:  Unable to read back %s", out.name.c_str());
        for (size_t i = first; i <= last; i++)
            StoreLittleEndian(static_cast<uint32_t>(patches[i].value), 4,
                              &out.window[patches[i].position - start]);
        Seek(out, start);
        PutBytes(out, out.window.data(), length);
        first = last + 1;
    }
}

void WriteSection(ObmWriter& out, const ObmSection& section)
{
    PutInt(out, section.count);
    PutInt(out, section.offset);
}

void WriteHeader(ObmWriter& out, const ObmHeader& header)
{
    Seek(out, 0);
    PutBytes(out, OBM_MAGIC, sizeof OBM_MAGIC);
    PutShort(out, OBM_VERSION_MAJOR, "header", 0, "major version");
    PutShort(out, OBM_VERSION_MINOR, "header", 0, "minor version");
    PutInt(out, header.fileSize);
    WriteSection(out, header.textures);
    WriteSection(out, header.keyValues);
    WriteSection(out, header.vertices);
    WriteSection(out, header.planes);
    PutInt(out, header.faceCount);
    PutInt(out, header.lightDataOffset);
    PutInt(out, header.faceOffset);
    WriteSection(out, header.textureSystems);
    WriteSection(out, header.bspNodes);
    WriteSection(out, header.actors);
    WriteSection(out, header.polyEntities);
    WriteSection(out, header.dimmers);
    WriteSection(out, header.dimmerMaps);
    PutInt(out, OBM_HEADER_END);
}

} // namespace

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
    ObmWriter out{OpenPartialOutput(obmName), obmName, 0, {}, {}, {}};
    std::setvbuf(out.file, nullptr, _IOFBF, OBM_FILE_BUFFER);
    ObmHeader header{};
    Seek(out, OBM_HEADER_SIZE);
    header.textures = WriteTextures(out, world);
    header.keyValues = WriteKeyValues(out, world);
    header.vertices = WriteVertices(out, world);
    header.planes = WritePlanes(out, world);
    header.textureSystems = WriteTextureSystems(out, world);
    AllocateOrFail([&] { out.surfOffsets.assign(world.faces.size(), 0); },
                   [] { FatalError("OutputModel:  Error mallocking surfOffsets array\n"); });
    AllocateOrFail([&] { out.lightOffsets.assign(world.lightMaps.size(), 0); },
                   [] { FatalError("OutputModel:  Error mallocking lightOffsets array\n"); });
    ObmSection faces = WriteFaces(out, world);
    header.faceCount = faces.count;
    header.faceOffset = faces.offset;
    header.bspNodes = WriteBspNodes(out, world);
    header.actors = WriteActors(out, world);
    header.polyEntities = WritePolyEntities(out, world);
    header.dimmers = WriteDimmers(out, world);
    header.dimmerMaps = WriteDimmerMaps(out, world);
    header.lightDataOffset = WriteLightData(out, world);
    // Face i gets the offset of light map i's bytes; face records and dimmer
    // map records both come before the data, so the patches run upward.
    std::vector<ObmPatch> patches;
    for (size_t i = 0; i < out.surfOffsets.size(); i++)
        patches.push_back(ObmPatch{out.surfOffsets[i], out.lightOffsets[i]});
    WriteDimmerData(out, world, patches);
    header.fileSize = Tell(out);
    ApplyPatches(out, patches);
    WriteHeader(out, header);
    CommitPartialOutput(out.file, obmName);
}
