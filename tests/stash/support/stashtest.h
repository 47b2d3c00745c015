// Fixtures shared by the stash tests: scratch directories, running the
// built program with fed input, file helpers and a hand-made pack builder.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// A fresh directory under /tmp, removed with everything in it on destruction.
struct TempDir {
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string path;
    std::string operator/(const std::string& name) const { return path + "/" + name; }
};

struct RunResult {
    int status;           // exit status, or -1 when the program did not exit normally
    std::string output;   // standard output
};

// Runs the built stash in `directory` with `args`, feeding `input` on
// standard input and then end of input.
RunResult RunStash(const std::string& directory, const std::vector<std::string>& args,
                   const std::string& input = "");

// Writes a file, making its parent directories.
void WriteFile(const std::string& path, const Bytes& data);
Bytes ReadFile(const std::string& path);
bool FileExists(const std::string& path);
Bytes ToBytes(const std::string& text);

// The names in a directory (not recursive), sorted.
std::vector<std::string> ListNames(const std::string& directory);

// Deterministic test data.
Bytes RandomBytes(size_t size, uint32_t seed);
Bytes RunHeavyBytes(size_t size, uint32_t seed);

// Little-endian pieces of a pack, written independently of the program's
// own encoder so that tests check its bytes rather than repeat them.
void PutInt32(Bytes& out, size_t at, int32_t value);
int32_t GetInt32(const Bytes& in, size_t at);

struct HandEntry {
    std::string name;
    uint8_t method;
    Bytes data;           // the stored bytes
};

// A pack with the given version byte, its files stored one after another
// and the directory at the end.
Bytes BuildPack(const std::vector<HandEntry>& entries, uint8_t version = 1,
                const std::string& title = "Hand Made");

// Offsets of fields in a pack file.
constexpr size_t HEADER_SIZE = 48;
constexpr size_t ENTRY_SIZE = 64;
constexpr size_t VERSION_AT = 38;
constexpr size_t COMPRESSED_AT = 39;
constexpr size_t DIRECTORY_OFFSET_AT = 40;
constexpr size_t DIRECTORY_SIZE_AT = 44;
constexpr size_t ENTRY_METHOD_AT = 55;
constexpr size_t ENTRY_OFFSET_AT = 56;
constexpr size_t ENTRY_SIZE_AT = 60;

struct ListedEntry {
    std::string name;
    uint8_t method;
    int32_t offset;
    int32_t size;
};

// The directory of a pack file's bytes, read field by field.
std::vector<ListedEntry> ReadDirectory(const Bytes& pack);

// The names of a pack's entries in directory order.
std::vector<std::string> EntryNames(const Bytes& pack);

// The error form of stash for a message.
std::string ErrorText(const std::string& message);
