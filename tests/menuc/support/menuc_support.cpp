#include "menuc_support.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <gtest/gtest.h>

TempDir::TempDir()
{
    char pattern[] = "/tmp/menuc_test_XXXXXX";
    if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir()
{
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::File(const std::string& name) const { return path_ + "/" + name; }

void WriteTextFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + path);
}

Bytes ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool FileExists(const std::string& path) { return std::filesystem::exists(path); }

RunResult RunProgram(const std::vector<std::string>& argv, const std::string& cwd)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0) throw std::runtime_error("pipe failed");
    pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        close(pipeFds[0]);
        close(pipeFds[1]);
        if (chdir(cwd.c_str()) != 0) _exit(127);
        std::vector<char*> args;
        for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    close(pipeFds[1]);
    RunResult result;
    char buffer[4096];
    ssize_t got;
    while ((got = read(pipeFds[0], buffer, sizeof buffer)) > 0) result.output.append(buffer, got);
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    return result;
}

RunResult RunMenuc(const std::vector<std::string>& args, const std::string& cwd)
{
    std::vector<std::string> argv{TOOL_BIN_DIR "/menuc"};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(argv, cwd);
}

std::string MenucPreamble(const std::string& path)
{
    return "MENUC Version 1.2\nLevel content toolchain menu compiler\nScanning \"" + path + "\"...\n";
}

namespace {

std::unique_ptr<ScriptState> NewState()
{
    auto state = std::make_unique<ScriptState>();
    state->where.path = "test.mtx";
    return state;
}

}  // namespace

std::unique_ptr<ScriptState> CompileScript(const std::string& text)
{
    auto state = NewState();
    try {
        RunScript(*state, text);
    } catch (const MenucFailure& failure) {
        ADD_FAILURE() << "compile failed: " << failure.message;
    }
    return state;
}

MenucFailure CompileFailure(const std::string& text)
{
    auto state = NewState();
    try {
        RunScript(*state, text);
    } catch (const MenucFailure& failure) {
        return failure;
    }
    return MenucFailure{0, ""};
}

void PutInt32(Bytes& bytes, std::int32_t value)
{
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * i)));
}

void PutUint16(Bytes& bytes, std::uint16_t value)
{
    bytes.push_back(static_cast<std::uint8_t>(value));
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
}

void PutText(Bytes& bytes, const std::string& text)
{
    bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.push_back(0);
}

void PutMnuHeader(Bytes& bytes, std::int32_t size, std::int32_t menuCount, std::int32_t stringCount,
                  std::int32_t stringTable, std::int32_t stringData)
{
    for (std::uint8_t b : {0x4D, 0x4E, 0x55, 0x1A}) bytes.push_back(b);
    PutUint16(bytes, 1);
    PutUint16(bytes, 0);
    PutInt32(bytes, size);
    PutInt32(bytes, menuCount);
    PutInt32(bytes, 32);
    PutInt32(bytes, stringCount);
    PutInt32(bytes, stringTable);
    PutInt32(bytes, stringData);
}
