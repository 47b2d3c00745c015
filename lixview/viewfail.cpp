/*
 * Formats its arguments as printf does and never returns, so callers go straight on after a check.
 */
#include "viewfail.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

void ViewFail(const char* format, ...)
{
    std::fflush(stdout);
    std::fputs("lixview: ", stdout);
    va_list args;
    va_start(args, format);
    std::vfprintf(stdout, format, args);
    va_end(args);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    std::exit(1);
}
