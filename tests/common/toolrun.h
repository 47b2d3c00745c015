// Running a built program from a test and collecting what it printed.
#pragma once

#include <string>
#include <vector>

namespace testcommon {

struct ToolRun {
    int status = -1;    // exit status; -1 when the program did not exit normally
    std::string output; // standard output (and standard error when merged)
    std::string error;  // standard error when not merged
};

// How a run is set up beyond its arguments.
struct RunSetup {
    std::string cwd{};        // working directory; "" keeps the test's own
    std::string input{};      // fed on standard input, then end of input (fits a pipe)
    bool mergeStderr = false; // standard error into the output too, interleaved
    std::string shell{};      // shell commands run first (limits, traps); "" for none
};

// Runs the program at path with the arguments, each passed as one word (no
// shell, unless setup.shell is given: then the commands run before the
// program takes the shell's place).
ToolRun RunProgram(const std::string& path, const std::vector<std::string>& args,
                   const RunSetup& setup = {});

// Where the build puts the program `tool`.
std::string ToolPath(const std::string& tool);
// Whether the program `tool` was built (the build's TOOLS may leave it out).
bool ToolBuilt(const std::string& tool);
// RunProgram for the built program `tool`.
ToolRun RunTool(const std::string& tool, const std::vector<std::string>& args,
                const RunSetup& setup = {});

// The words of text split at spaces (for argument lists in test tables).
std::vector<std::string> Words(const std::string& text);

} // namespace testcommon
