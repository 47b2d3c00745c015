/*
 * Builds the text of a failure and pairs it with an exit code in a MenucFailure. Script errors
 * take their location and number from ErrorLineStart; the other failures carry the caller's text
 * and EXIT_FAILURE_CODE.
 */
#include "diagnostics.h"

#include <utility>

namespace {

// Indexed by error number, so the order has to match ScriptError.
const char* const kScriptErrorTexts[SCRIPT_ERROR_COUNT] = {
    "No error, unexpected abort",
    "Invalid parameter",
    "Unexpected macro, possibly already defined",
    "Unrecognized symbol",
    "Excessive menu count",
    "Excessive choice count",
    "Excessive menu value",
    "Excessive choice value",
    "Erroneous statement syntax",
    "Unexpected parameter type",
    "Reserved command currently unsupported",
    "Unexpected end of file",
};

std::string ErrorLineStart(const SourceLocation& where, int n)
{
    return where.path + "(" + std::to_string(where.line) + ") : error " + std::to_string(n) + ": " +
           ScriptErrorText(n);
}

} // namespace

const char* ScriptErrorText(int n)
{
    if (n < 0 || n >= SCRIPT_ERROR_COUNT)
        return "";
    return kScriptErrorTexts[n];
}

void ReportError(const SourceLocation& where, int n)
{
    throw MenucFailure{n, ErrorLineStart(where, n) + "\n"};
}

void ReportErrorWithText(const SourceLocation& where, int n, std::string_view text)
{
    throw MenucFailure{n, ErrorLineStart(where, n) + " : '" + std::string(text) + "'\n"};
}

// Returns the failure instead of throwing it, so main can print one from inside its bad_alloc
// handler.
MenucFailure FatalFailure(std::string_view what)
{
    return MenucFailure{EXIT_FAILURE_CODE, "FATAL ERROR - " + std::string(what) + "\n"};
}

void FatalError(std::string_view what)
{
    throw FatalFailure(what);
}

void ToolFailure(std::string message)
{
    throw MenucFailure{EXIT_FAILURE_CODE, std::move(message)};
}
