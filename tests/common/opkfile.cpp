/*
 * Parses a pack held in memory into an OpkFile. ReadOpkFile checks the header size, takes the
 * fixed fields, checks where the directory lies and then walks it one entry at a time. Entry data
 * is not read here; CompressedEntryLength looks into it for one entry on request.
 */
#include "opkfile.h"

#include <stdexcept>

#include "lebytes.h"

namespace testcommon {

namespace {

std::string ZeroEnded(const std::vector<uint8_t>& bytes, size_t at, size_t field)
{
    std::string text;
    // Text that fills its field has no zero byte, so the field size ends the loop too.
    for (size_t i = at; i < at + field && bytes.at(i) != 0; i++)
        text += static_cast<char>(bytes[i]);
    return text;
}

} // namespace

OpkFile ReadOpkFile(const std::vector<uint8_t>& bytes)
{
    // The fixed header offsets below are indexed without further checks and rely on this.
    if (bytes.size() < OPK_HEADER_SIZE)
        throw std::runtime_error("pack shorter than its header");
    OpkFile pack;
    pack.title = ZeroEnded(bytes, 0, OPK_TITLE_FIELD);
    pack.magic.assign(bytes.begin() + OPK_MAGIC_AT, bytes.begin() + OPK_MAGIC_AT + 4);
    pack.version = bytes[OPK_VERSION_AT];
    pack.compression = bytes[OPK_COMPRESSED_AT];
    pack.directoryOffset = ReadInt32(bytes, OPK_DIRECTORY_OFFSET_AT);
    pack.directorySize = ReadInt32(bytes, OPK_DIRECTORY_SIZE_AT);
    if (pack.directoryOffset < OPK_HEADER_SIZE || pack.directorySize % OPK_ENTRY_SIZE != 0 ||
        static_cast<size_t>(pack.directoryOffset) + pack.directorySize > bytes.size())
        throw std::runtime_error("pack directory lies outside the pack");
    for (int at = pack.directoryOffset; at < pack.directoryOffset + pack.directorySize;
         at += OPK_ENTRY_SIZE)
        pack.entries.push_back({ZeroEnded(bytes, at, OPK_NAME_FIELD), bytes[at + OPK_METHOD_AT],
                                ReadInt32(bytes, at + OPK_DATA_OFFSET_AT),
                                ReadInt32(bytes, at + OPK_STORED_SIZE_AT)});
    return pack;
}

int CompressedEntryLength(const std::vector<uint8_t>& bytes, const OpkEntry& entry)
{
    // For an entry at offset 48 the length is read from bytes 50 to 53.
    return ReadInt32(bytes, static_cast<size_t>(entry.offset) + OPK_BLOCK_LENGTH_AT);
}

} // namespace testcommon
