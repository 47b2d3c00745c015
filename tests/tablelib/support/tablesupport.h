// Shared helpers of the table library tests: temporary directories, whole
// file reads and writes, captured standard output, and death tests that
// check the exact message a failure prints on standard output.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

// A fresh directory under /tmp, removed with its files at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    // Path of name inside the directory.
    std::string Path(const std::string& name) const;

private:
    std::string root_;
};

void WriteBytes(const std::string& path, const std::string& bytes);
std::string ReadBytes(const std::string& path);
bool FileExists(const std::string& path);

// Runs body with standard output captured and returns what it printed.
std::string CaptureStdout(const std::function<void()>& body);

// In a death test child: sends standard output where gtest looks (stderr).
void StdoutToStderr();
// A regular expression that matches exactly the given text.
std::string ExactText(const std::string& text);

// The statement must end the program with the status, having printed
// exactly message on standard output.
#define EXPECT_STDOUT_EXIT(statement, status, message)                        \
    EXPECT_EXIT(                                                              \
        {                                                                     \
            StdoutToStderr();                                                 \
            statement;                                                        \
        },                                                                    \
        ::testing::ExitedWithCode(status), ExactText(message))

#include <initializer_list>

// The lines joined, each followed by CR LF, as the writer ends them.
std::string CrLfLines(std::initializer_list<std::string> lines);

#include <cstddef>

// Caps the address space of this process (use inside death tests), so that
// allocations beyond it fail however much memory the machine has.
void LimitMemory(size_t bytes);
