/*
 * Prints the reason on standard output, then ends the process.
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

void LixAssertFailed(const char* expression, const char* unit, int line)
{
    std::printf("Assertion failed: %s, file %s, line %d\n", expression, unit, line);
    // abort need not flush stdio buffers, so the message could be lost.
    std::fflush(stdout);
    std::abort();
}
