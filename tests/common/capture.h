// Standard output captured in process, death tests that check the exact
// text a failure prints on standard output, and resource limits that make
// allocations and writes fail on purpose.
#pragma once

#include <signal.h>
#include <sys/resource.h>

#include <cstddef>
#include <functional>
#include <string>

#include <gtest/gtest.h>

namespace testcommon {

// Runs body with standard output captured and returns what it printed.
std::string CaptureStdout(const std::function<void()>& body);

// In a death test child: sends standard output where gtest looks (stderr).
void StdoutToStderr();
// A regular expression that matches exactly the given text.
std::string ExactText(const std::string& text);

// Caps the address space of this process (use inside death tests), so that
// allocations beyond it fail however much memory the machine has.
void LimitMemory(size_t bytes);

// AddressSanitizer reserves terabytes of address space for its shadow memory
// at start, so a process under it cannot run inside such a cap: a test that
// calls LimitMemory starts with SKIP_UNLESS_MEMORY_CAN_BE_LIMITED().
#if defined(__SANITIZE_ADDRESS__)
#define TESTCOMMON_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TESTCOMMON_ADDRESS_SANITIZER 1
#endif
#endif
#ifdef TESTCOMMON_ADDRESS_SANITIZER
#define SKIP_UNLESS_MEMORY_CAN_BE_LIMITED()                                                        \
    GTEST_SKIP() << "AddressSanitizer cannot run inside an address-space limit"
#else
#define SKIP_UNLESS_MEMORY_CAN_BE_LIMITED() static_cast<void>(0)
#endif

// Limits the size of the files this process writes while it lives, so that
// writes past the limit fail as on a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_;
    sighandler_t previousHandler_;
};

} // namespace testcommon

// The statement must end the program with the status, having printed
// exactly message on standard output.
#define EXPECT_STDOUT_EXIT(statement, status, message)                                             \
    EXPECT_EXIT(                                                                                   \
        {                                                                                          \
            ::testcommon::StdoutToStderr();                                                        \
            statement;                                                                             \
        },                                                                                         \
        ::testing::ExitedWithCode(status), ::testcommon::ExactText(message))
