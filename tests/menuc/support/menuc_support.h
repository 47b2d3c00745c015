// Shared helpers of the menuc tests: running the built program, compiling a
// script in-process, and writing expected .mnu bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "diagnostics.h"
#include "script.h"
#include "testcommon.h"

// The built menuc with the given arguments, in folder cwd.
ToolRun RunMenuc(const std::vector<std::string>& args, const std::string& cwd);

// The stdout of a run of menuc on the script `path` up to its scanning line.
std::string MenucPreamble(const std::string& path);

// The state after compiling text in-process as script "test.mtx"; fails the
// current test if the compile stops with an error.
std::unique_ptr<ScriptState> CompileScript(const std::string& text);

// The failure that compiling text in-process as script "test.mtx" ends with;
// exit code 0 and no message if it compiles.
MenucFailure CompileFailure(const std::string& text);

// An expected .mnu header.
void PutMnuHeader(Bytes& bytes, std::int32_t size, std::int32_t menuCount, std::int32_t stringCount,
                  std::int32_t stringTable, std::int32_t stringData);
