/*
 * Gives tests a scratch directory, runs a built program through the shell while capturing its
 * standard output, and reads and writes files byte for byte.
 */
#include "runtool.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

std::string MakeTempDir()
{
    // mkdtemp overwrites the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/bspbuild_test_XXXXXX";
    char* dir = mkdtemp(pattern);
    EXPECT_NE(dir, nullptr);
    return dir ? dir : "/tmp";
}

ToolRun RunTool(const std::string& name, const std::string& args, const std::string& dir)
{
    std::string command = "cd '" + dir + "' && '" TOOL_BIN_DIR "/" + name + "' " + args + " 2>/dev/null";
    ToolRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        ADD_FAILURE() << "cannot run " << command;
        return run;
    }
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        run.output.append(buffer, got);
    int status = pclose(pipe);
    // A program ended by a signal has no exit status and reports -1, as does one that could not be
    // started.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::string ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteTableText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    for (char c : text) {
        if (c == '\n')
            out << '\r';
        out << c;
    }
}
