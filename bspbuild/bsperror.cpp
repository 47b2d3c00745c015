#include "bsperror.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

void BspFatal(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vprintf(format, args);
    va_end(args);
    printf("\n");
    fflush(stdout);
    exit(1);
}
