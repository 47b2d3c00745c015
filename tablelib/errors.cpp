// Raising and reporting the table library's failures.
#include "errors.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

std::string TR_FormatMessage(const char* format, va_list arguments)
{
    va_list again;
    // Measuring the text uses up arguments, so the second pass needs a copy of its own, taken
    // before the first vsnprintf runs.
    va_copy(again, arguments);
    int length = vsnprintf(nullptr, 0, format, arguments);
    // An empty result or a negative error return gives an empty message; otherwise the second pass
    // writes length characters, and its zero falls on the string's own terminator.
    std::string message(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    if (length > 0)
        vsnprintf(message.data(), message.size() + 1, format, again);
    va_end(again);
    return message;
}

void TR_Fail(int status, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    std::string message = TR_FormatMessage(format, arguments);
    va_end(arguments);
    throw TR_Failure{std::move(message), status};
}

void TR_ExitWith(const TR_Failure& failure)
{
    fputs(failure.message.c_str(), stdout);
    exit(failure.status);
}

TR_Failure TR_OutOfMemory()
{
    return {"SafeMalloc: Unable to allocate memory.\n", 1};
}
