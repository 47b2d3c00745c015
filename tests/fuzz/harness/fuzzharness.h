// What every fuzz target shares: a private folder for the files a reader
// opens by name, the split of one input into two files, and a way to run a
// reader whose failures end the process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// The entry point libFuzzer calls (and the corpus replay, without libFuzzer).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// Writes the bytes to the file called name in a folder of this process's
// own (made at the first call, removed at exit); returns the file's path.
std::string WriteFuzzFile(const char* name, std::string_view bytes);
std::string WriteFuzzFile(const char* name, const uint8_t* data, size_t size);
// Removes the file called name from that folder, if it is there.
void RemoveFuzzFile(const char* name);

// Inputs that stand for two files (a table file and its companion) hold
// the first file, this line, then the second file.
constexpr std::string_view kFuzzFileSeparator = "\n=== companion ===\n";

struct FuzzParts {
    std::string_view first;
    std::string_view second; // empty when the input holds no separator
    bool hasSecond = false;
};
FuzzParts SplitFuzzInput(const uint8_t* data, size_t size);

// How a reader run through RunReader ended.
enum class ReaderEnd {
    kReturned,
    kFailed,   // the reader's own failure form: exit status 1 or 2
    kAsserted, // lixbake's consistency check, where its target lets it return
};

// Runs reader. A call of exit with status 1 or 2 (the failure statuses of
// the table library, lixbake, mapcook and bspbuild) inside it comes back
// here as kFailed: the files it left open are closed, and what it had
// allocated is abandoned. Any other exit status still ends the process,
// which libFuzzer reports.
ReaderEnd RunReader(const std::function<void()>& reader);

// Writes the input to the file called name (WriteFuzzFile) and runs reader
// on its path through RunReader.
ReaderEnd RunReaderOnFile(const char* name, const uint8_t* data, size_t size,
                          const std::function<void(const char* path)>& reader);

// True while RunReader is running a reader.
bool InReader();
// Ends the reader RunReader is running (InReader() must be true), making
// RunReader return end; for a target's own wrappers of ending functions.
[[noreturn]] void LeaveReader(ReaderEnd end);
