// An OPK pack read back field by field: its header and its directory of
// entries, and where each field of the format lies. Shared by the stash
// tests and the road tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace testcommon {

constexpr int OPK_HEADER_SIZE = 48;
constexpr int OPK_ENTRY_SIZE = 64;
constexpr int OPK_METHOD_STORED = 0;
constexpr int OPK_METHOD_COMPRESSED = 1;

// Offsets of the header's fields; the title fills the bytes before the magic.
constexpr size_t OPK_TITLE_FIELD = 34, OPK_MAGIC_AT = 34, OPK_VERSION_AT = 38,
                 OPK_COMPRESSED_AT = 39;
constexpr size_t OPK_DIRECTORY_OFFSET_AT = 40, OPK_DIRECTORY_SIZE_AT = 44;
// Offsets inside a directory entry; the name fills the bytes before the method.
constexpr size_t OPK_NAME_FIELD = 55, OPK_METHOD_AT = 55, OPK_DATA_OFFSET_AT = 56,
                 OPK_STORED_SIZE_AT = 60;
// A compressed block keeps its file's length in bytes 2 to 5.
constexpr size_t OPK_BLOCK_LENGTH_AT = 2;

struct OpkEntry {
    std::string name;
    int method, offset, size;
};

struct OpkFile {
    std::string title;
    std::string magic; // 4 bytes
    int version = 0, compression = 0;
    int directoryOffset = 0, directorySize = 0;
    std::vector<OpkEntry> entries;
};

// Throws when the header or the directory runs past the end of the bytes.
OpkFile ReadOpkFile(const std::vector<uint8_t>& bytes);

// The length a compressed entry's block records for its file.
int CompressedEntryLength(const std::vector<uint8_t>& bytes, const OpkEntry& entry);

} // namespace testcommon
