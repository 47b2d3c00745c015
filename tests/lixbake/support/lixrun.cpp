#include "lixrun.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::string& dir)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        throw std::runtime_error("pipe failed");
    pid_t child = fork();
    if (child == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        close(pipeFds[0]);
        close(pipeFds[1]);
        if (chdir(dir.c_str()) != 0)
            _exit(127);
        std::vector<char*> argv = {const_cast<char*>(program.c_str())};
        std::vector<std::string> copies = args;
        for (std::string& arg : copies)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(pipeFds[1]);
    RunResult result{0, ""};
    char buffer[4096];
    ssize_t got;
    while ((got = read(pipeFds[0], buffer, sizeof buffer)) > 0)
        result.out.append(buffer, size_t(got));
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

RunResult RunLixbake(const std::vector<std::string>& args, const std::string& dir)
{
    return RunProgram(TOOL_BIN_DIR "/lixbake", args, dir);
}

std::string MakeTempDir()
{
    char pattern[] = "/tmp/lixbake_test_XXXXXX";
    if (!mkdtemp(pattern))
        throw std::runtime_error("mkdtemp failed");
    return pattern;
}

void RemoveTempDir(const std::string& dir)
{
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string WithoutRunLines(const std::string& out)
{
    std::string kept;
    size_t start = 0;
    while (start < out.size()) {
        size_t next = out.find('\n', start);
        size_t end = next == std::string::npos ? out.size() : next + 1;
        std::string line = out.substr(start, end - start);
        bool seconds = end == out.size() && line.find(" seconds.") != std::string::npos;
        if (line.rfind("Using ", 0) != 0 && !seconds)
            kept += line;
        start = end;
    }
    return kept;
}
