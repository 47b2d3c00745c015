// Running the built lixbake in tests and reading what it wrote.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tempdir.h"

struct RunResult {
    int status;      // exit status, or -1 when the program did not exit normally
    std::string out; // everything written on standard output
    std::string err; // everything written on standard error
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

// A test whose lixbake runs happen in a scratch directory of its own.
class LixbakeRun : public testing::Test {
protected:
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }
    RunResult Run(const std::vector<std::string>& args) { return RunLixbake(args, dir_); }
    testcommon::TempDir temp_;
    const std::string dir_ = temp_.Root();
};

// The expression of the consistency check a run failed (its line number is
// the code's; the rest of the line is fixed), or "(no failed check) " and
// the output when the run ended otherwise.
std::string FailedCheck(const RunResult& run);
