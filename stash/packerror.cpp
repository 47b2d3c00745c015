/*
 * Formats the text that ends a run and throws it as a PackFailure.
 */
#include "packerror.h"

#include <cstdarg>
#include <cstdio>

namespace {
constexpr const char* ERROR_BANNER = "\n**** ERROR **** ";
}

void PackError(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // The first vsnprintf only measures and uses up its argument list, so it gets a copy and the
    // original stays valid for the real formatting.
    va_list copy;
    va_copy(copy, args);
    int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string message(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    if (length > 0)
        std::vsnprintf(message.data(), message.size() + 1, format, args);
    va_end(args);
    throw PackFailure{ERROR_BANNER + message + "\n"};
}

void PackQuit(const char* message)
{
    throw PackFailure{message};
}
