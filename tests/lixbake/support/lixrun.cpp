/*
 * Passes program runs and file reads to the shared test helpers, and trims or searches a run's
 * captured text so that tests can compare it.
 */
#include "lixrun.h"

#include <regex>

#include "files.h"
#include "toolrun.h"

RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::string& dir)
{
    testcommon::RunSetup setup;
    setup.cwd = dir;
    testcommon::ToolRun run = testcommon::RunProgram(program, args, setup);
    return {run.status, run.output, run.error};
}

RunResult RunLixbake(const std::vector<std::string>& args, const std::string& dir)
{
    return RunProgram(TOOL_BIN_DIR "/lixbake", args, dir);
}

std::string ReadFile(const std::string& path)
{
    return testcommon::ReadFile(path);
}

std::string WithoutRunLines(const std::string& out)
{
    std::string kept;
    size_t start = 0;
    while (start < out.size()) {
        size_t next = out.find('\n', start);
        size_t end = next == std::string::npos ? out.size() : next + 1;
        std::string line = out.substr(start, end - start);
        // A line mentioning seconds is dropped only as the last line; elsewhere it is kept. "Using
        // 4 threads.\nA\n3 seconds.\n" comes back as "A\n".
        bool seconds = end == out.size() && line.find(" seconds.") != std::string::npos;
        if (line.rfind("Using ", 0) != 0 && !seconds)
            kept += line;
        start = end;
    }
    return kept;
}

std::string FailedCheck(const RunResult& run)
{
    static const std::regex line("Assertion failed: (.*), file lixbake, line [0-9]+\n$");
    std::smatch match;
    // An exit status of 0 or 1 rules out a failed check whatever the text says, so a message
    // printed by a run that ended in an ordinary way is not taken for one.
    if (run.status == 0 || run.status == 1 || !std::regex_search(run.out, match, line))
        return "(no failed check) " + run.out;
    return match[1];
}
