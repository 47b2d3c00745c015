// Running the built mapcook program and handling the files of a test.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A fresh directory under /tmp, removed with its files at the end of the test.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string Path(const std::string& name) const;
    // Names of the files the directory holds, sorted.
    std::vector<std::string> Files() const;

private:
    std::string dir_;
};

struct ToolRun {
    int status;          // exit status, -1 when the program did not exit normally
    std::string output;  // everything it printed on standard output
};

// Runs the built program `tool` with the arguments (each passed as one
// word), after the shell commands of `setup` (limits, traps) when given.
ToolRun RunTool(const std::string& tool, const std::vector<std::string>& args,
                const std::string& setup = "");

// RunTool for mapcook.
ToolRun RunMapcook(const std::vector<std::string>& args, const std::string& setup = "");

// Whether the program `tool` was built (the build's TOOLS may leave it out).
bool ToolBuilt(const std::string& tool);

std::vector<uint8_t> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
bool FileExists(const std::string& path);

// What mapcook prints before loading `tn3Name`.
std::string LoadingLines(const std::string& tn3Name);
