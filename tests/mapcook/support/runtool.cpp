#include "runtool.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

TempDir::TempDir()
{
    char pattern[] = "/tmp/mapcook_test_XXXXXX";
    if (!mkdtemp(pattern))
        throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
}

TempDir::~TempDir()
{
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

std::string TempDir::Path(const std::string& name) const
{
    return dir_ + "/" + name;
}

std::vector<std::string> TempDir::Files() const
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

namespace {

std::string ShellWord(const std::string& text)
{
    std::string quoted = "'";
    for (char ch : text) {
        if (ch == '\'')
            quoted += "'\\''";
        else
            quoted += ch;
    }
    return quoted + "'";
}

std::string ToolPath(const std::string& tool)
{
    return std::string(TOOL_BIN_DIR "/") + tool;
}

}  // namespace

bool ToolBuilt(const std::string& tool)
{
    return access(ToolPath(tool).c_str(), X_OK) == 0;
}

ToolRun RunMapcook(const std::vector<std::string>& args, const std::string& setup)
{
    return RunTool("mapcook", args, setup);
}

ToolRun RunTool(const std::string& tool, const std::vector<std::string>& args, const std::string& setup)
{
    std::string command = setup.empty() ? "" : setup + "; exec ";
    command += ShellWord(ToolPath(tool));
    for (const std::string& arg : args)
    {
        command += ' ';
        command += ShellWord(arg);
    }
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        throw std::runtime_error("popen failed");
    ToolRun run{-1, ""};
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        run.output.append(buffer, got);
    int status = pclose(pipe);
    if (status != -1 && WIFEXITED(status))
        run.status = WEXITSTATUS(status);
    return run;
}

std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot open " + path);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

bool FileExists(const std::string& path)
{
    return std::filesystem::exists(path);
}

std::string LoadingLines(const std::string& tn3Name)
{
    return "Generating a version 10.5 OBM file...\nLoading " + tn3Name + " TN3 file\n";
}
