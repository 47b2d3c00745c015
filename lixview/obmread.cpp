// The OBM reader: a header of counts and offsets, then fixed-layout
// sections. Every section must lie inside the file and every index must name
// a record that exists.
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>

#include "readers.h"
#include "viewfail.h"

namespace {

constexpr int kHeaderSize = 108;
// The record sizes must equal what the cursor reads for one record, since CheckSection bounds
// whole sections by them: a pair is two 32-byte names, a plane four floats, a texture system two
// vectors, a dimmer two shorts and a name (2 + 2 + 32 = 36).
constexpr int kTextureRecord = 32;
constexpr int kPairRecord = 64;
constexpr int kVertexRecord = 12;
constexpr int kPlaneRecord = 16;
constexpr int kTextureSystemRecord = 24;
constexpr int kDimmerRecord = 36;
constexpr int kDimmerMapRecord = 8;
constexpr int kNameSize = 32;
constexpr int kNoNormalAgreeFlag = 0x20;
// Light maps larger than this are not what lixbake writes; the bound keeps a
// corrupt size from asking for gigabytes.
constexpr int kMaxSamples = 1 << 24;

// Cursors and the pointers from MapBytes refer into these bytes, so the file must outlive them and
// the vector must not change while they are in use.
struct ObmFile {
    std::string path;
    std::vector<uint8_t> bytes;
};

// A cursor that refuses to read past the end of the file.
struct ObmCursor {
    const ObmFile* file;
    size_t at;
    const char* what; // the record being read, for the message

    void Need(size_t count) const
    {
        // The position is tested first so that the subtraction cannot wrap; at may already lie
        // past the end where callers advance it by hand.
        if (at > file->bytes.size() || file->bytes.size() - at < count)
            ViewFail("%s: truncated OBM file (%s at byte %zu)", file->path.c_str(), what, at);
    }
    uint32_t U32()
    {
        Need(4);
        const uint8_t* p = file->bytes.data() + at;
        at += 4;
        // Assembled byte by byte, lowest first, so neither the host's byte order nor the alignment
        // of the record matters.
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }
    int I32() { return int32_t(U32()); }
    int I16()
    {
        Need(2);
        const uint8_t* p = file->bytes.data() + at;
        at += 2;
        // Going through 16 bits restores the sign: bytes FF FF make 65535, which becomes -1.
        return int16_t(uint16_t(p[0] | p[1] << 8));
    }
    float F32()
    {
        uint32_t bits = U32();
        float value;
        std::memcpy(&value, &bits, 4);
        return value;
    }
    ViewVec Vec()
    {
        // Declarators are evaluated from left to right, which fixes the order of the reads; as
        // plain function arguments they could be read in any order.
        double x = F32(), y = F32(), z = F32();
        return {x, y, z};
    }
    uint8_t U8()
    {
        Need(1);
        return file->bytes[at++];
    }
    std::string Name()
    {
        Need(kNameSize);
        const char* p = reinterpret_cast<const char*>(file->bytes.data() + at);
        at += kNameSize;
        // A name may fill its 32 bytes with no terminator, so the length is bounded; the cursor
        // moves past the whole field either way.
        return std::string(p, strnlen(p, kNameSize));
    }
};

struct ObmSection {
    int count;
    int offset;
};

struct ObmHeader {
    ObmSection textures, pairs, vertices, planes, faces, textureSystems, bspNodes, actors,
        polyEntities, dimmers, dimmerMaps;
    int lightData;
};

ObmFile LoadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        ViewFail("%s: cannot open the file", path.c_str());
    ObmFile file{path, std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {})};
    return file;
}

// A section of count records of size bytes each (size 0: variable records,
// checked as they are read) must be inside the file.
void CheckSection(const ObmFile& file, const ObmSection& section, int size, const char* what)
{
    // The order of the tests matters: negative values are refused before they turn unsigned, and
    // the offset is known to be within the file before it is subtracted. Three vertices at byte
    // 108 need 3 * 12 = 36 bytes, so a file of at least 144. With size 0 the product is 0 and just
    // the count's sign and the offset are checked.
    if (section.count < 0 || section.offset < kHeaderSize ||
        size_t(section.offset) > file.bytes.size() ||
        uint64_t(section.count) * size > file.bytes.size() - section.offset)
        ViewFail("%s: truncated OBM file (%s section: %d records at byte %d)", file.path.c_str(),
                 what, section.count, section.offset);
}

ObmHeader ReadHeader(const ObmFile& file)
{
    // The length test comes first, so the comparison and the header reads below stay inside the
    // file.
    if (file.bytes.size() < kHeaderSize || std::memcmp(file.bytes.data(), "OBM ", 4) != 0)
        ViewFail("%s: not an OBM file", file.path.c_str());
    ObmCursor c{&file, 4, "header"};
    int major = c.I16(), minor = c.I16();
    if (major != 10 || minor != 5)
        ViewFail("%s: OBM version %d.%d, only 10.5 is read", file.path.c_str(), major, minor);
    uint32_t size = c.U32();
    // The sizes must match exactly, so a file with extra bytes at its end is refused as well.
    if (size != file.bytes.size())
        ViewFail("%s: truncated OBM file (header says %u bytes, file has %zu)", file.path.c_str(),
                 size, file.bytes.size());
    ObmHeader h;
    auto section = [&c](ObmSection& s) {
        s.count = c.I32();
        s.offset = c.I32();
    };
    section(h.textures);
    section(h.pairs);
    section(h.vertices);
    section(h.planes);
    // The light data field sits between the faces' count and offset, so the section helper cannot
    // read this group.
    h.faces.count = c.I32();
    h.lightData = c.I32();
    h.faces.offset = c.I32();
    section(h.textureSystems);
    section(h.bspNodes);
    section(h.actors);
    section(h.polyEntities);
    section(h.dimmers);
    section(h.dimmerMaps);
    // The BSP node and poly entity sections go unchecked because nothing here reads them; their
    // header fields are read to keep the cursor in step.
    CheckSection(file, h.textures, kTextureRecord, "texture");
    CheckSection(file, h.pairs, kPairRecord, "key-value");
    CheckSection(file, h.vertices, kVertexRecord, "vertex");
    CheckSection(file, h.planes, kPlaneRecord, "plane");
    CheckSection(file, h.textureSystems, kTextureSystemRecord, "texture system");
    CheckSection(file, h.faces, 0, "face");
    CheckSection(file, h.actors, 0, "actor");
    CheckSection(file, h.dimmers, kDimmerRecord, "dimmer");
    CheckSection(file, h.dimmerMaps, kDimmerMapRecord, "dimmer map");
    return h;
}

void CheckIndex(const ObmFile& file, const char* what, int record, int value, int count)
{
    if (value < 0 || value >= count)
        ViewFail("%s: bad OBM file (%s %d refers to %d of %d)", file.path.c_str(), what, record,
                 value, count);
}

// The bytes of a map of samples lixels at offset.
const uint8_t* MapBytes(const ObmFile& file, int offset, int samples, const char* what, int face)
{
    // Offsets count from the start of the file, not from a light data section. The result points
    // into file.bytes and is not a copy.
    if (offset < kHeaderSize || size_t(offset) > file.bytes.size() ||
        file.bytes.size() - offset < size_t(samples))
        ViewFail("%s: truncated OBM file (%s of face %d at byte %d)", file.path.c_str(), what, face,
                 offset);
    return file.bytes.data() + offset;
}

struct ObmFaceRecord {
    int plane, flags, textureSystem, texture, samplesU, samplesV, lightData;
    std::vector<int> vertices;
    std::vector<ViewLight> colors;
    ViewVec origin;
    double originU, originV;
};

// Reads one variable-length record and leaves the cursor at the next, so faces must be read in
// sequence. With n vertices and d dimmer slots it takes 10 + 2n + 3n + 2 + 3nd + 30 bytes: 62 for
// a quad without dimmers, 74 with one.
ObmFaceRecord ReadFaceRecord(ObmCursor& c)
{
    ObmFaceRecord f;
    f.plane = c.I16();
    f.flags = c.I32();
    f.textureSystem = c.I16();
    int n = c.I16();
    if (n < 3)
        ViewFail("%s: bad OBM file (a face with %d vertices at byte %zu)", c.file->path.c_str(), n,
                 c.at);
    for (int k = 0; k < n; k++)
        f.vertices.push_back(c.I16());
    for (int k = 0; k < n; k++) {
        float r = c.U8(), g = c.U8(), b = c.U8();
        f.colors.push_back({r, g, b});
    }
    // The count is stored negated: -2 means two slots of dimmer colours, and a positive value is
    // an error.
    int dimmers = -c.I16();
    if (dimmers < 0)
        ViewFail("%s: bad OBM file (dimmer count at byte %zu)", c.file->path.c_str(), c.at);
    // The dimmer colours are skipped for now, as the dimmer behind a slot is unknown until the
    // dimmer maps are read; ReadObmLevel returns for them.
    c.Need(size_t(n) * dimmers * 3);
    c.at += size_t(n) * dimmers * 3;
    f.texture = c.I16();
    f.samplesU = c.I16();
    f.samplesV = c.I16();
    f.originU = c.F32();
    f.originV = c.F32();
    f.origin = c.Vec();
    f.lightData = c.I32();
    return f;
}

// An actor whose pairs say it is a camera gives the view.
void ReadCamera(const ObmFile& file, const ObmHeader& h, LitLevel& level)
{
    // Actors refer to pairs by index, so the pairs are loaded first.
    std::vector<std::pair<std::string, std::string>> pairs;
    ObmCursor p{&file, size_t(h.pairs.offset), "key-value pair"};
    for (int i = 0; i < h.pairs.count; i++) {
        std::string key = p.Name();
        pairs.push_back({key, p.Name()});
    }
    ObmCursor c{&file, size_t(h.actors.offset), "actor"};
    for (int i = 0; i < h.actors.count; i++) {
        c.I32();
        ViewVec origin = c.Vec();
        int count = c.I32();
        if (count < 0)
            ViewFail("%s: bad OBM file (actor %d has %d pairs)", file.path.c_str(), i, count);
        bool camera = false;
        // Used when the camera has no "normal" pair, giving a heading along +y. Components that
        // sscanf cannot parse also keep these values.
        ViewVec right{1, 0, 0};
        for (int k = 0; k < count; k++) {
            int pair = c.I32();
            CheckIndex(file, "actor", i, pair, h.pairs.count);
            const auto& [key, value] = pairs[pair];
            if (key == "thingtype" && value == "CAMERA")
                camera = true;
            if (key == "normal")
                std::sscanf(value.c_str(), "%lf %lf %lf", &right.x, &right.y, &right.z);
        }
        // The first camera wins. The indices of later actors are still read and checked, since
        // records vary in length and the next one starts after them.
        if (camera && !level.camera.present)
            level.camera = CameraFromRightAxis(origin, right);
    }
}

} // namespace

LitLevel ReadObmLevel(const std::string& path)
{
    ObmFile file = LoadFile(path);
    ObmHeader h = ReadHeader(file);
    LitLevel level;
    level.form = "OBM";

    std::vector<ViewVec> vertices;
    ObmCursor c{&file, size_t(h.vertices.offset), "vertex"};
    for (int i = 0; i < h.vertices.count; i++)
        vertices.push_back(c.Vec());
    std::vector<ViewVec> planes;
    c = {&file, size_t(h.planes.offset), "plane"};
    for (int i = 0; i < h.planes.count; i++) {
        planes.push_back(c.Vec());
        c.F32();
    }
    std::vector<std::pair<ViewVec, ViewVec>> systems;
    c = {&file, size_t(h.textureSystems.offset), "texture system"};
    for (int i = 0; i < h.textureSystems.count; i++) {
        ViewVec m = c.Vec();
        // LixelCoordinates needs unit axes, so any scale stored in their length is dropped here.
        systems.push_back({Normalized(m), Normalized(c.Vec())});
    }

    c = {&file, size_t(h.faces.offset), "face"};
    for (int i = 0; i < h.faces.count; i++) {
        ObmFaceRecord f = ReadFaceRecord(c);
        CheckIndex(file, "face", i, f.plane, h.planes.count);
        ViewFace face;
        // The flag marks a face seen from the back of its plane, so the plane's normal is
        // reversed.
        face.normal = planes[f.plane] * ((f.flags & kNoNormalAgreeFlag) ? -1.0 : 1.0);
        // A face without samples keeps map width 0 and is drawn in its vertex colours. Its texture
        // system is not used, so that index is checked for mapped faces alone.
        bool mapped = f.samplesU > 0 && f.samplesV > 0;
        if (mapped) {
            CheckIndex(file, "face", i, f.textureSystem, h.textureSystems.count);
            // A map of 4096 x 4096 lixels is exactly at the limit and passes.
            if (int64_t(f.samplesU) * f.samplesV > kMaxSamples)
                ViewFail("%s: bad OBM file (face %d has a %d x %d light map)", path.c_str(), i,
                         f.samplesU, f.samplesV);
            int samples = f.samplesU * f.samplesV;
            const uint8_t* bytes = MapBytes(file, f.lightData, samples, "light map", i);
            face.map.width = f.samplesU;
            face.map.height = f.samplesV;
            for (int k = 0; k < samples; k++)
                face.map.lixels.push_back({float(bytes[k]), float(bytes[k]), float(bytes[k])});
        }
        std::vector<ViewCorner> loop;
        for (size_t k = 0; k < f.vertices.size(); k++) {
            CheckIndex(file, "face", i, f.vertices[k], h.vertices.count);
            ViewCorner corner;
            corner.position = vertices[f.vertices[k]];
            corner.color = f.colors[k];
            if (mapped) {
                auto [m, n] = systems[f.textureSystem];
                // A corner 96 units from the origin along m gets lu = 96 / 16 = 6, and so tu =
                // originU + 1.5.
                LixelCoordinates(corner.position, f.origin, m, n, &corner.lu, &corner.lv);
                // The OBM keeps no texture scale: the standard one (a lixel
                // is a quarter of a texture unit) stands in.
                corner.tu = f.originU + corner.lu / 4;
                corner.tv = f.originV + corner.lv / 4;
            }
            loop.push_back(corner);
        }
        // Fans the loop out from its first corner, which suits convex faces: five corners give (0,
        // 1, 2), (0, 2, 3) and (0, 3, 4).
        for (size_t k = 1; k + 1 < loop.size(); k++)
            face.corners.insert(face.corners.end(), {loop[0], loop[k], loop[k + 1]});
        level.faces.push_back(std::move(face));
    }

    c = {&file, size_t(h.dimmers.offset), "dimmer"};
    for (int i = 0; i < h.dimmers.count; i++) {
        c.I16();
        c.I16();
        // The tint stays white here; SetDimmerTints sets it once the colours are gathered.
        level.dimmers.push_back({c.Name()});
    }
    std::vector<std::vector<ViewLight>> dimmerColors(level.dimmers.size());
    c = {&file, size_t(h.dimmerMaps.offset), "dimmer map"};
    for (int i = 0; i < h.dimmerMaps.count; i++) {
        int faceIndex = c.I16();
        int dimmer = c.I16();
        int offset = c.I32();
        CheckIndex(file, "dimmer map", i, faceIndex, h.faces.count);
        CheckIndex(file, "dimmer map", i, dimmer, h.dimmers.count);
        ViewFace& face = level.faces[faceIndex];
        // A dimmer map has no size of its own and takes the grid of its face, so the faces must be
        // loaded before this loop. For an unmapped face the copy is empty, yet the entry still
        // takes a slot.
        int samples = face.map.width * face.map.height;
        const uint8_t* bytes = MapBytes(file, offset, samples, "dimmer map", faceIndex);
        face.dimmerMaps.push_back({dimmer, std::vector<uint8_t>(bytes, bytes + samples)});
    }
    // The dimmer colours of the face records, slot by slot in the order of
    // the face's dimmer maps, give each dimmer its hue.
    c = {&file, size_t(h.faces.offset), "face"};
    // This second pass over the face records relies on ReadFaceRecord having accepted the same
    // bytes: n is at least 3 and the slot count is not negative. Its skips must match that layout
    // exactly, or later faces are read from the wrong place.
    for (int i = 0; i < h.faces.count; i++) {
        c.I16();
        c.I32();
        c.I16();
        int n = c.I16();
        // Two bytes of vertex index and three of colour for each vertex: a quad skips 20.
        c.at += size_t(n) * 5;
        int slots = -c.I16();
        const ViewFace& face = level.faces[i];
        for (int s = 0; s < slots; s++)
            for (int k = 0; k < n; k++) {
                float r = c.U8(), g = c.U8(), b = c.U8();
                // Slots beyond the face's dimmer maps have no dimmer to credit; their bytes are
                // still read to advance the cursor.
                if (size_t(s) < face.dimmerMaps.size())
                    dimmerColors[face.dimmerMaps[s].dimmer].push_back({r, g, b});
            }
        c.at += 30; // texture, samples, origins and the light data offset
    }
    SetDimmerTints(level, dimmerColors);
    ReadCamera(file, h, level);
    return level;
}
