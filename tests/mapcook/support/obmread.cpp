/*
 * Loads a whole OBM file into memory and decodes it into plain structures. ReadObm reads the
 * header first, because its counts and offsets steer everything after it, then moves a Cursor to
 * the start of each section and reads the records in sequence. All reads go through Cursor::Take,
 * which checks the range and throws when a field would run past the end. Whether sections touch or
 * overlap is not checked here; facesEnd and actorsEnd are recorded so that a caller can do so.
 */
#include "obmread.h"

#include <stdexcept>

#include "testcommon.h"

namespace {

// A read position over the bytes of obm. It holds a reference, so obm must outlive it, and several
// cursors can read the same file independently.
struct Cursor {
    const ObmFile& obm;
    int64_t at;

    // The offset of the next n bytes, which are then passed.
    size_t Take(int64_t n)
    {
        // The check comes before the position moves, so a failed read leaves it unchanged. Reading
        // up to exactly the last byte is allowed.
        if (at < 0 || at + n > static_cast<int64_t>(obm.bytes.size()))
            throw std::runtime_error("OBM read past its end at " + std::to_string(at));
        size_t here = static_cast<size_t>(at);
        at += n;
        return here;
    }
    int Short() { return ReadInt16(obm.bytes, Take(2)); }
    int Int() { return ReadInt32(obm.bytes, Take(4)); }
    float Float() { return ReadFloat32(obm.bytes, Take(4)); }
    // Keeps all n bytes, zero bytes included, so a 32-byte name comes back with its padding and is
    // not cut at the first zero.
    std::string Bytes(int n)
    {
        size_t from = Take(n);
        return std::string(reinterpret_cast<const char*>(&obm.bytes[from]), n);
    }
    ObmRgb Color()
    {
        size_t from = Take(3);
        return ObmRgb{obm.bytes[from], obm.bytes[from + 1], obm.bytes[from + 2]};
    }
};

void ReadHeader(ObmFile& obm)
{
    Cursor c{obm, 0};
    ObmHeaderRead& h = obm.header;
    h.magic = c.Bytes(4);
    h.major = c.Short();
    h.minor = c.Short();
    // The order of this list is the order of the fields in the file. Swapping two entries would
    // raise no error but would give each the other's value.
    int* fields[] = {&h.fileSize,
                     &h.textureCount,
                     &h.textureOffset,
                     &h.keyValueCount,
                     &h.keyValueOffset,
                     &h.vertexCount,
                     &h.vertexOffset,
                     &h.planeCount,
                     &h.planeOffset,
                     &h.faceCount,
                     &h.lightDataOffset,
                     &h.faceOffset,
                     &h.textureSystemCount,
                     &h.textureSystemOffset,
                     &h.bspNodeCount,
                     &h.bspNodeOffset,
                     &h.actorCount,
                     &h.actorOffset,
                     &h.polyEntityCount,
                     &h.polyEntityOffset,
                     &h.dimmerCount,
                     &h.dimmerOffset,
                     &h.dimmerMapCount,
                     &h.dimmerMapOffset,
                     &h.end};
    for (int* field : fields)
        *field = c.Int();
}

// A face's length depends on its corners and dimmers, so face i can be found only by reading all
// the faces before it.
void ReadFaces(ObmFile& obm)
{
    Cursor c{obm, obm.header.faceOffset};
    for (int i = 0; i < obm.header.faceCount; i++) {
        ObmFaceRead f;
        f.offset = static_cast<int>(c.at);
        f.plane = c.Short();
        // The 4-byte flags start 2 bytes into the record: fields are packed without padding and
        // have to be read one by one.
        f.flags = c.Int();
        f.textureSystem = c.Short();
        f.vertexCount = c.Short();
        for (int k = 0; k < f.vertexCount; k++)
            f.vertices.push_back(c.Short());
        for (int k = 0; k < f.vertexCount; k++)
            f.colors.push_back(c.Color());
        f.dimmers = c.Short();
        // The stored number is zero or negative: -2 with 4 corners means 8 colours, or 24 bytes. A
        // positive number would make the bound negative, and no colours would be read.
        for (int k = 0; k < -f.dimmers * f.vertexCount; k++)
            f.dimmerColors.push_back(c.Color());
        f.texture = c.Short();
        f.samplesU = c.Short();
        f.samplesV = c.Short();
        f.originU = c.Float();
        f.originV = c.Float();
        f.originX = c.Float();
        f.originY = c.Float();
        f.originZ = c.Float();
        f.lightData = c.Int();
        // The distance the cursor has moved since the record began, which makes it the true length
        // and not a computed one.
        f.size = static_cast<int>(c.at) - f.offset;
        obm.faces.push_back(f);
    }
    obm.facesEnd = static_cast<int>(c.at);
}

} // namespace

// Uses a cursor of its own, so a lone value gets the same range check as a whole section.
int ObmShort(const ObmFile& obm, int64_t offset)
{
    Cursor c{obm, offset};
    return c.Short();
}

int ObmInt(const ObmFile& obm, int64_t offset)
{
    Cursor c{obm, offset};
    return c.Int();
}

// Sections after the header could be read in any order, since the cursor is set from the header
// before each. A count of zero or less leaves that section's list empty.
ObmFile ReadObm(const std::string& path)
{
    ObmFile obm;
    obm.bytes = ReadBytes(path);
    ReadHeader(obm);
    const ObmHeaderRead& h = obm.header;

    Cursor c{obm, h.textureOffset};
    for (int i = 0; i < h.textureCount; i++)
        obm.textures.push_back(c.Bytes(32));
    c.at = h.keyValueOffset;
    for (int i = 0; i < h.keyValueCount; i++) {
        // Read in a statement of its own because the order in which function arguments are
        // evaluated is not fixed, and key and value could otherwise be swapped.
        std::string key = c.Bytes(32);
        obm.keyValues.emplace_back(key, c.Bytes(32));
    }
    c.at = h.vertexOffset;
    // Inside braces the reads are guaranteed to run from left to right, so x, y and z arrive in
    // file order.
    for (int i = 0; i < h.vertexCount; i++)
        obm.vertices.push_back({c.Float(), c.Float(), c.Float()});
    c.at = h.planeOffset;
    for (int i = 0; i < h.planeCount; i++)
        obm.planes.push_back({c.Float(), c.Float(), c.Float(), c.Float()});
    c.at = h.textureSystemOffset;
    for (int i = 0; i < h.textureSystemCount; i++) {
        std::array<float, 6> s;
        for (float& v : s)
            v = c.Float();
        obm.textureSystems.push_back(s);
    }
    ReadFaces(obm);
    // ReadFaces moved a cursor of its own, so this one still stands after the texture systems and
    // has to be set again.
    c.at = h.bspNodeOffset;
    for (int i = 0; i < h.bspNodeCount; i++) {
        // 12 shorts and 10 bounds of 2 bytes each make the 44 bytes of a node.
        ObmBspNodeRead n;
        for (int& v : n.shorts)
            v = c.Short();
        for (int& v : n.bounds)
            v = c.Short();
        obm.bspNodes.push_back(n);
    }
    c.at = h.actorOffset;
    for (int i = 0; i < h.actorCount; i++) {
        ObmActorRead a;
        a.poly = c.Int();
        a.origin = {c.Float(), c.Float(), c.Float()};
        // The number of key-value indexes precedes them, so an actor takes 20 + 4 * count bytes:
        // 32 bytes for three pairs.
        int count = c.Int();
        for (int k = 0; k < count; k++)
            a.keyValues.push_back(c.Int());
        obm.actors.push_back(a);
    }
    obm.actorsEnd = static_cast<int>(c.at);
    c.at = h.polyEntityOffset;
    for (int i = 0; i < h.polyEntityCount; i++)
        obm.polyEntities.push_back({c.Short(), c.Short()});
    c.at = h.dimmerOffset;
    for (int i = 0; i < h.dimmerCount; i++) {
        ObmDimmerRead d;
        d.startDimmerMap = c.Short();
        d.numDimmerMap = c.Short();
        d.name = c.Bytes(32);
        obm.dimmers.push_back(d);
    }
    c.at = h.dimmerMapOffset;
    for (int i = 0; i < h.dimmerMapCount; i++) {
        ObmDimmerMapRead m;
        m.lightMap = c.Short();
        m.dimmer = c.Short();
        // Counted from the start of the file, not from the start of the light data.
        m.dataOffset = c.Int();
        obm.dimmerMaps.push_back(m);
    }
    return obm;
}
