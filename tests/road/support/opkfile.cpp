/*
 * Decodes the header and directory of a pack held in memory. Entries keep only the place and size
 * of their data, so CompressedEntryLength must be given the same bytes that ReadOpkFile read.
 */
#include "opkfile.h"

#include "obmfile.h"

#include <stdexcept>

namespace {

// Header positions count from the start of the pack; the name, method, data offset and stored size
// positions count from the start of a directory entry.
constexpr size_t TITLE_FIELD = 34, MAGIC_AT = 34, VERSION_AT = 38, COMPRESSION_AT = 39;
constexpr size_t DIRECTORY_OFFSET_AT = 40, DIRECTORY_SIZE_AT = 44;
constexpr size_t NAME_FIELD = 55, METHOD_AT = 55, DATA_OFFSET_AT = 56, STORED_SIZE_AT = 60;
// A compressed block keeps its file's length in bytes 2 to 5.
constexpr size_t BLOCK_LENGTH_AT = 2;

// Stops at the first zero or at the field's end, so a text that fills its whole field needs no
// zero after it.
std::string ZeroEnded(const std::vector<uint8_t>& bytes, size_t at, size_t field)
{
    std::string text;
    for (size_t i = at; i < at + field && bytes.at(i) != 0; i++)
        text += static_cast<char>(bytes[i]);
    return text;
}

}  // namespace

OpkFile ReadOpkFile(const std::vector<uint8_t>& bytes)
{
    if (bytes.size() < OPK_HEADER_SIZE)
        throw std::runtime_error("pack shorter than its header");
    OpkFile pack;
    pack.title = ZeroEnded(bytes, 0, TITLE_FIELD);
    pack.magic.assign(bytes.begin() + MAGIC_AT, bytes.begin() + MAGIC_AT + 4);
    pack.version = bytes[VERSION_AT];
    pack.compression = bytes[COMPRESSION_AT];
    pack.directoryOffset = ReadInt32(bytes, DIRECTORY_OFFSET_AT);
    pack.directorySize = ReadInt32(bytes, DIRECTORY_SIZE_AT);
    // The directory must begin after the header and hold whole entries: a size of 128 gives two
    // entries, while 100 is refused.
    if (pack.directoryOffset < OPK_HEADER_SIZE || pack.directorySize % OPK_ENTRY_SIZE != 0 ||
        static_cast<size_t>(pack.directoryOffset) + pack.directorySize > bytes.size())
        throw std::runtime_error("pack directory lies outside the pack");
    for (int at = pack.directoryOffset; at < pack.directoryOffset + pack.directorySize; at += OPK_ENTRY_SIZE)
        pack.entries.push_back({ZeroEnded(bytes, at, NAME_FIELD), bytes[at + METHOD_AT],
                                ReadInt32(bytes, at + DATA_OFFSET_AT), ReadInt32(bytes, at + STORED_SIZE_AT)});
    return pack;
}

// Applies only to entries stored with the compressed method; the method is not looked at here.
int CompressedEntryLength(const std::vector<uint8_t>& bytes, const OpkEntry& entry)
{
    return ReadInt32(bytes, static_cast<size_t>(entry.offset) + BLOCK_LENGTH_AT);
}
