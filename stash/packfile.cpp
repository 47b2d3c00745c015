/*
 * Converts pack headers and entries between their structs and fixed byte layouts, and sets up and
 * closes the shared PackFile. Fields are placed one by one at fixed offsets, with integers going
 * through PutInt32 and GetInt32, so the host's byte order does not affect the file. The encode and
 * decode functions must keep using the same offsets.
 */
#include "packfile.h"

#include "littleendian.h"

#include <algorithm>
#include <cstring>
#include <unistd.h>

namespace {

// Zero-fills first, so no stale bytes reach the pack and the last byte stays zero. Longer text is
// cut: a 40-character title keeps 33.
void CopyField(char* field, size_t fieldSize, const std::string& text)
{
    std::memset(field, 0, fieldSize);
    std::memcpy(field, text.data(), std::min(text.size(), fieldSize - 1));
}

// Offsets of the fields inside the header and an entry.
constexpr int HEADER_MAGIC = 34;
// The title takes bytes 0 to 33 and the magic 34 to 37; the fields from here to the directory size
// fill the rest of the 48.
constexpr int HEADER_VERSION = 38;
constexpr int HEADER_COMPRESSED = 39;
constexpr int HEADER_DIRECTORY_OFFSET = 40;
constexpr int HEADER_DIRECTORY_SIZE = 44;
// Follows the 55 name bytes; the two integers after it end the entry at byte 64.
constexpr int ENTRY_METHOD = 55;
constexpr int ENTRY_OFFSET = 56;
constexpr int ENTRY_SIZE = 60;

} // namespace

PackFile MakePackFile(const std::string& title, bool compress, bool verify, bool quiet)
{
    PackFile pack{};
    CopyField(pack.title, sizeof pack.title, title);
    pack.compress = compress;
    pack.verify = verify;
    pack.quiet = quiet;
    pack.pack = nullptr;
    return pack;
}

// Can be called again, since both members are reset. After a completed pack the name is already
// empty and nothing is deleted.
void ClosePackFile(PackFile& pack)
{
    if (pack.pack)
        std::fclose(pack.pack);
    pack.pack = nullptr;
    if (!pack.unfinishedName.empty())
        unlink(pack.unfinishedName.c_str());
    pack.unfinishedName.clear();
}

PackHeader MakePackHeader(const PackFile& pack)
{
    // The directory offset and size stay zero until CreatePack sets them.
    PackHeader header{};
    std::memcpy(header.title, pack.title, sizeof header.title);
    std::memcpy(header.magic, PACK_MAGIC, sizeof header.magic);
    header.version = PACK_VERSION;
    header.compressed = pack.compress ? 1 : 0;
    return header;
}

// Writes all 48 bytes of `out`, so the caller's buffer needs no clearing.
void EncodePackHeader(const PackHeader& header, uint8_t* out)
{
    std::memcpy(out, header.title, PACK_TITLE_SIZE);
    std::memcpy(out + HEADER_MAGIC, header.magic, sizeof header.magic);
    out[HEADER_VERSION] = header.version;
    out[HEADER_COMPRESSED] = header.compressed;
    PutInt32(out + HEADER_DIRECTORY_OFFSET, header.directoryOffset);
    PutInt32(out + HEADER_DIRECTORY_SIZE, header.directorySize);
}

// Returns the values as read; the caller must check magic, offset and size before relying on them.
PackHeader DecodePackHeader(const uint8_t* in)
{
    PackHeader header{};
    std::memcpy(header.title, in, PACK_TITLE_SIZE);
    std::memcpy(header.magic, in + HEADER_MAGIC, sizeof header.magic);
    header.version = in[HEADER_VERSION];
    header.compressed = in[HEADER_COMPRESSED];
    header.directoryOffset = GetInt32(in + HEADER_DIRECTORY_OFFSET);
    header.directorySize = GetInt32(in + HEADER_DIRECTORY_SIZE);
    return header;
}

void EncodePackEntry(const PackEntry& entry, uint8_t* out)
{
    std::memcpy(out, entry.name, ENTRY_NAME_SIZE);
    out[ENTRY_METHOD] = entry.method;
    PutInt32(out + ENTRY_OFFSET, entry.offset);
    PutInt32(out + ENTRY_SIZE, entry.size);
}

PackEntry DecodePackEntry(const uint8_t* in)
{
    PackEntry entry{};
    std::memcpy(entry.name, in, ENTRY_NAME_SIZE);
    entry.method = in[ENTRY_METHOD];
    entry.offset = GetInt32(in + ENTRY_OFFSET);
    entry.size = GetInt32(in + ENTRY_SIZE);
    return entry;
}

void SetEntryName(PackEntry& entry, const std::string& name)
{
    CopyField(entry.name, sizeof entry.name, name);
}

std::string EntryNameText(const PackEntry& entry)
{
    // The length is capped at the field size, so a name that fills all 55 bytes is not read past
    // its end.
    return std::string(entry.name, strnlen(entry.name, ENTRY_NAME_SIZE));
}

std::string TitleText(const char* title)
{
    return std::string(title, strnlen(title, PACK_TITLE_SIZE));
}
