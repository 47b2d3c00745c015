// Archive creation: the directory walk and the pack it writes.
#pragma once
#include "packfile.h"
#include "packio.h"

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <unordered_set>
#include <vector>

constexpr const char* ALL_FILES_MASK = "*.*";
constexpr int MIN_SAVING_PERCENT = 25; // compress only when it saves more than this

// One match of a directory listing.
struct DirMatch {
    std::string name;
    int64_t size;
    bool isDirectory;
    dev_t device;
    ino_t inode;
};

// Lists one directory: the matches of its pattern, sorted by name in byte
// order so that the same tree always gives the same pack.
struct DirScanner {
    std::string directory;
    std::string pattern;
    bool firstCall;
    std::vector<DirMatch> matches;
    size_t next;
    DirMatch current;
};

using FileIdentity = std::pair<dev_t, ino_t>;

// Working state of one walk: reused buffers, the names stored so far, the
// directories being walked (to stop at a loop) and the files never packed:
// the pack being written and the old pack it replaces, when they lie in the tree.
// One step of the store pass, in walk order: entering a subdirectory (its
// prefix is shown) or storing a file under its entry name.
struct StoreStep {
    bool entersDirectory;
    std::string prefix;
    std::string path;
    DirMatch file;
    std::string entryName;
};

struct ScanWork {
    ByteBuffer input;
    std::unordered_set<std::string> names;
    std::vector<FileIdentity> walking;
    std::vector<FileIdentity> skipped;
    std::vector<StoreStep> steps;
};

// A scanner for the matches of `pattern` in `directory`; nothing is read yet.
DirScanner MakeDirScanner(const std::string& directory, const std::string& pattern);

// Moves to the next match; false when there is none left. The first call
// reads the directory ("Cannot locate path %s from %s\n" when it cannot).
bool NextDirMatch(DirScanner& scanner);

// Builds the pack of the game directory in the current directory, named
// after the pack name; only files matching the mask are packed.
void CreatePack(PackFile& pack, const std::string& gamePath, const std::string& packName,
                const std::string& mask);

// Walks the tree below `directory`, its own files first, then its
// subdirectories. Without `store` it counts files and estimates the stored
// total; with it it queues the steps that store each file (StoreFiles).
void ScanDirectory(PackFile& pack, ScanWork& work, const std::string& directory, bool store,
                   const std::string& prefix, const std::string& mask);

// 100 - compressed * 100 / size, in integer division.
int SavingPercent(uint64_t compressed, uint64_t size);

// Whether the file is stored compressed when compression saves enough.
bool MayCompress(const PackFile& pack, const DirMatch& file);

// The stored name for a path relative to the game directory: upper case,
// at most MAX_ENTRY_NAME characters, safe to extract and not yet in the pack.
std::string MakeEntryName(ScanWork& work, const std::string& relativePath);
