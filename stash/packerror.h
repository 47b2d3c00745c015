// The one error form of stash: a banner line, the message, exit status 1.
#pragma once
#include <string>

// Carries the text that ends a run up to main, which prints it, removes an
// unfinished pack and exits with status 1.
struct PackFailure {
    std::string text;
};

// Ends the run with "\n**** ERROR **** ", the formatted message and "\n".
[[noreturn]] void PackError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Ends the run after the user declined a prompt; the message is printed as is.
[[noreturn]] void PackQuit(const char* message);
