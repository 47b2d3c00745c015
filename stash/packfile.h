// The OPK pack format (a 48-byte header, the files' bytes, a directory of
// 64-byte entries at the end) and the PackFile object every function shares.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

constexpr int PACK_HEADER_SIZE = 48;
constexpr int PACK_ENTRY_SIZE = 64;
constexpr int PACK_TITLE_SIZE = 34; // 33 characters and a zero byte
constexpr int MAX_PACK_TITLE = PACK_TITLE_SIZE - 1;
constexpr int ENTRY_NAME_SIZE = 55; // 54 characters and a zero byte
constexpr int MAX_ENTRY_NAME = ENTRY_NAME_SIZE - 1;
constexpr uint8_t PACK_VERSION = 1;
constexpr uint8_t PACK_MAGIC[4] = {0x1A, 'O', 'P', 'K'};
constexpr int DIRECTORY_STEP = 100; // entries the directory grows by
constexpr const char* PACK_EXTENSION = ".OPK";
constexpr const char* PACK_EXTENSION_LOWER = ".opk"; // accepted when reading a pack
constexpr const char* DEFAULT_TITLE = "Pack File";

enum PackMethod : uint8_t {
    METHOD_STORED = 0,
    METHOD_COMPRESSED = 1,
};

struct PackHeader {
    char title[PACK_TITLE_SIZE];
    uint8_t magic[4];
    uint8_t version;
    uint8_t compressed; // the pack was made with compression allowed
    int32_t directoryOffset;
    int32_t directorySize;
};

struct PackEntry {
    char name[ENTRY_NAME_SIZE]; // relative path, upper case, '\\' separators
    uint8_t method;
    int32_t offset;
    int32_t size; // stored size
};

struct PackFile {
    char title[PACK_TITLE_SIZE];
    int32_t fileCount;
    uint64_t totalSize; // stored bytes so far (an estimate in the verify pass)
    int32_t capacity;   // directory entries allocated
    uint8_t compress;
    uint8_t verify;
    uint8_t quiet;
    std::vector<PackEntry> directory;
    FILE* pack;
    std::string unfinishedName; // the temporary file a pack is built in, until renamed
};

// A pack object with the given settings, no directory and no open file.
PackFile MakePackFile(const std::string& title, bool compress, bool verify, bool quiet);

// Closes the open pack file and removes an unfinished one, so a failed run
// leaves no broken pack behind.
void ClosePackFile(PackFile& pack);

// A header for a new pack: the title, magic, version, compression flag.
PackHeader MakePackHeader(const PackFile& pack);

void EncodePackHeader(const PackHeader& header, uint8_t* out);
PackHeader DecodePackHeader(const uint8_t* in);
void EncodePackEntry(const PackEntry& entry, uint8_t* out);
PackEntry DecodePackEntry(const uint8_t* in);

// Stores a name of at most MAX_ENTRY_NAME characters, zero-filled.
void SetEntryName(PackEntry& entry, const std::string& name);

// The entry's name as text (the field need not hold its zero byte).
std::string EntryNameText(const PackEntry& entry);

// The title as text (the field need not hold its zero byte).
std::string TitleText(const char* title);
