// Running the built lixbake in tests and reading what it wrote.
#pragma once

#include <string>
#include <vector>

struct RunResult {
    int status;      // exit status, or -1 when the program did not exit normally
    std::string out; // everything written on standard output
};

// Runs a program with the arguments (no shell) in the directory dir; the
// shared test runner does the work.
RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::string& dir);

// Runs lixbake with the arguments (no shell) in the directory dir.
RunResult RunLixbake(const std::vector<std::string>& args, const std::string& dir);

// The whole content of a file; throws when it cannot be read.
std::string ReadFile(const std::string& path);

// Standard output of a run without its "Using %d threads." line and its
// closing seconds line: what must not depend on the thread count.
std::string WithoutRunLines(const std::string& out);
