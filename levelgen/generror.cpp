/*
 * Packs its printf-style arguments into a va_list for FatalLine.
 */
#include "generror.h"

#include "bsperror.h"

void GenFatal(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    FatalLine(format, args);
}
