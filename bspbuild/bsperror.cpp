/*
 * Formats failures and warnings; BspFatal passes its argument list to FatalLine, which exits the
 * process.
 */
#include "bsperror.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

void FatalLine(const char* format, va_list args)
{
    vprintf(format, args);
    printf("\n");
    fflush(stdout);
    exit(1);
}

void BspFatal(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    FatalLine(format, args);
}

void BspWarning(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // Flushed first so earlier output precedes the warning when both streams share a destination.
    fflush(stdout);
    fprintf(stderr, "bspbuild: warning: ");
    vfprintf(stderr, format, args);
    fprintf(stderr, "\n");
    va_end(args);
}
