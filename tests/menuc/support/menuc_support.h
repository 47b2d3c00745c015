// Shared helpers of the menuc tests: temporary folders and files, running
// the built program, compiling a script in-process, and writing expected
// .mnu bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "diagnostics.h"
#include "script.h"

using Bytes = std::vector<std::uint8_t>;

// A fresh folder under /tmp, removed with its files when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    // path()/name.
    std::string File(const std::string& name) const;

private:
    std::string path_;
};

void WriteTextFile(const std::string& path, const std::string& text);
Bytes ReadBytes(const std::string& path);
bool FileExists(const std::string& path);

struct RunResult {
    int exitCode = -1;   // -1 when the program did not exit normally
    std::string output;  // all it wrote on standard output
};

// Runs argv[0] with argv in folder cwd and collects its standard output.
RunResult RunProgram(const std::vector<std::string>& argv, const std::string& cwd);

// The built menuc with the given arguments, in folder cwd.
RunResult RunMenuc(const std::vector<std::string>& args, const std::string& cwd);

// The stdout of a run of menuc on the script `path` up to its scanning line.
std::string MenucPreamble(const std::string& path);

// The state after compiling text in-process as script "test.mtx"; fails the
// current test if the compile stops with an error.
std::unique_ptr<ScriptState> CompileScript(const std::string& text);

// The failure that compiling text in-process as script "test.mtx" ends with;
// exit code 0 and no message if it compiles.
MenucFailure CompileFailure(const std::string& text);

// Little-endian writers for expected file contents.
void PutInt32(Bytes& bytes, std::int32_t value);
void PutUint16(Bytes& bytes, std::uint16_t value);
void PutText(Bytes& bytes, const std::string& text);  // with its zero byte

// An expected .mnu header.
void PutMnuHeader(Bytes& bytes, std::int32_t size, std::int32_t menuCount, std::int32_t stringCount,
                  std::int32_t stringTable, std::int32_t stringData);
