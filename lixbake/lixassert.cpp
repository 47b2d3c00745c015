/*
 * Prints printf-style messages; the fatal and assertion forms then end the process, while the
 * notice returns to its caller.
 */
#include "lixassert.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

void LixFatal(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::fflush(stdout);
    std::exit(1);
}

void LixNotice(const char* format, ...)
{
    // What was printed before comes first where both streams meet.
    std::fflush(stdout);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
}

void LixAssertFailed(const char* expression, const char* unit, int line)
{
    std::printf("Assertion failed: %s, file %s, line %d\n", expression, unit, line);
    // abort need not flush stdio buffers, so the message could be lost without this.
    std::fflush(stdout);
    std::abort();
}
