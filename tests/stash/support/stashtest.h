// Fixtures shared by the stash tests: running the built program with fed
// input, test data and a hand-made pack builder.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "testcommon.h"

// Runs the built stash in `directory` with `args`, feeding `input` on
// standard input and then end of input.
ToolRun RunStash(const std::string& directory, const std::vector<std::string>& args,
                 const std::string& input = "");

Bytes ToBytes(const std::string& text);

// Deterministic test data.
Bytes RandomBytes(size_t size, uint32_t seed);
Bytes RunHeavyBytes(size_t size, uint32_t seed);

struct HandEntry {
    std::string name;
    uint8_t method;
    Bytes data; // the stored bytes
};

// A pack with the given version byte, its files stored one after another
// and the directory at the end.
Bytes BuildPack(const std::vector<HandEntry>& entries, uint8_t version = 1,
                const std::string& title = "Hand Made");

// The names of a pack's entries in directory order.
std::vector<std::string> EntryNames(const Bytes& pack);

// The error form of stash for a message.
std::string ErrorText(const std::string& message);
