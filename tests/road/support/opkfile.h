// An OPK pack read back: its header and its directory of entries.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int OPK_HEADER_SIZE = 48;
constexpr int OPK_ENTRY_SIZE = 64;
constexpr int OPK_METHOD_STORED = 0;
constexpr int OPK_METHOD_COMPRESSED = 1;

struct OpkEntry {
    std::string name;
    int method, offset, size;
};

struct OpkFile {
    std::string title;
    std::string magic;  // 4 bytes
    int version = 0, compression = 0;
    int directoryOffset = 0, directorySize = 0;
    std::vector<OpkEntry> entries;
};

// Throws when the header or the directory runs past the end of the bytes.
OpkFile ReadOpkFile(const std::vector<uint8_t>& bytes);

// The length a compressed entry's block records for its file.
int CompressedEntryLength(const std::vector<uint8_t>& bytes, const OpkEntry& entry);
