/*
 * Parses the entire text as one decimal number and compares it as a long, before the cast, so a
 * value beyond int cannot wrap into range.
 */
#include "wholenumber.h"

#include "bsperror.h"

#include <cstdlib>

int WholeNumberOption(const char* program, const char* option, const char* text, int lowest,
                      int highest)
{
    char* end = nullptr;
    long value = strtol(text, &end, 10);
    if (*text == '\0' || *end != '\0' || value < lowest || value > highest)
        BspFatal("%s: %s needs a whole number from %d to %d, not \"%s\".", program, option, lowest,
                 highest, text);
    return static_cast<int>(value);
}
