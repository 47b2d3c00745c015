// menuc's one error form. Every failure ends the compile at once: the
// functions here build the message and throw MenucFailure, which main prints
// on standard output before it exits with the failure's code. Throwing
// rather than exiting lets the steps be exercised in-process.
#pragma once

#include <string>
#include <string_view>

// Numbers of the script errors; each number is also the exit code.
enum ScriptError {
    ERR_NONE = 0,
    ERR_INVALID_PARAMETER = 1,
    ERR_MACRO_DEFINED = 2,
    ERR_UNRECOGNIZED_SYMBOL = 3,
    ERR_MENU_COUNT = 4,
    ERR_CHOICE_COUNT = 5,
    ERR_MENU_VALUE = 6,
    ERR_CHOICE_VALUE = 7,
    ERR_STATEMENT_SYNTAX = 8,
    ERR_PARAMETER_TYPE = 9,
    ERR_RESERVED_COMMAND = 10,
    ERR_END_OF_FILE = 11,
};
constexpr int SCRIPT_ERROR_COUNT = 12;

// Exit code of the failures that are not script errors.
constexpr int EXIT_FAILURE_CODE = 1;

// Where the scanner is: the script path as given on the command line and
// the current line (counted from 1).
struct SourceLocation {
    std::string path;
    int line = 1;
};

// The end of a compile: the complete text to print and the exit code.
struct MenucFailure {
    int exitCode;
    std::string message;
};

// The text of script error n ("" for a number outside the table).
const char* ScriptErrorText(int n);

// "path(line) : error n: text": ends the compile with exit code n.
[[noreturn]] void ReportError(const SourceLocation& where, int n);

// As ReportError, with the offending token text appended in single quotes.
[[noreturn]] void ReportErrorWithText(const SourceLocation& where, int n, std::string_view text);

// What FatalError reports when memory runs out.
constexpr const char* OUT_OF_MEMORY_TEXT = "Out of memory";

// The failure "FATAL ERROR - what": an internal failure, exit code 1.
MenucFailure FatalFailure(std::string_view what);

// Ends the compile with FatalFailure(what).
[[noreturn]] void FatalError(std::string_view what);

// A failure of the program around the script (files, command line): the
// message is printed as given, exit code 1.
[[noreturn]] void ToolFailure(std::string message);
