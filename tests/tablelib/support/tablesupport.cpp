/*
 * Gives tests a scratch directory, whole-file access and control over standard output and memory.
 * CaptureStdout swaps the descriptor under stdout for a temporary file and then restores it, while
 * StdoutToStderr leaves the change in place and so suits a child about to exit. ExactText builds
 * the anchored pattern matched against that child's output. LimitMemory lowers the hard limit too,
 * so an ordinary process cannot raise it again.
 */
#include "tablesupport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

TempDir::TempDir() {
    // mkdtemp replaces the X characters in place, so this must be a writable array.
    char pattern[] = "/tmp/tablelib-test-XXXXXX";
    if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
}

TempDir::~TempDir() {
    // With an error code the removal reports failure without throwing, which a destructor must not
    // do.
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
}

std::string TempDir::Path(const std::string& name) const {
    return root_ + "/" + name;
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool FileExists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

std::string CaptureStdout(const std::function<void()>& body) {
    fflush(stdout);
    FILE* sink = tmpfile();
    int saved = dup(fileno(stdout));
    dup2(fileno(sink), fileno(stdout));
    body();
    // The text must leave the buffer while the descriptor still points at the sink, or it would
    // appear on the real output.
    fflush(stdout);
    dup2(saved, fileno(stdout));
    close(saved);
    std::string text;
    rewind(sink);
    char block[4096];
    size_t got = 0;
    while ((got = fread(block, 1, sizeof block, sink)) > 0) text.append(block, got);
    fclose(sink);
    return text;
}

void StdoutToStderr() {
    // Output the parent left in the buffer goes to the real stdout first,
    // so the child's capture holds only what the statement prints.
    fflush(stdout);
    dup2(fileno(stderr), fileno(stdout));
}

std::string ExactText(const std::string& text) {
    std::string pattern = "^";
    for (char c : text) {
        if (std::string("\\.[]{}()*+?^$|").find(c) != std::string::npos) pattern += '\\';
        pattern += c;
    }
    return pattern + "$";
}

std::string CrLfLines(std::initializer_list<std::string> lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

#include <sys/resource.h>

void LimitMemory(size_t bytes) {
    struct rlimit limit {};
    limit.rlim_cur = bytes;
    limit.rlim_max = bytes;
    setrlimit(RLIMIT_AS, &limit);
}
