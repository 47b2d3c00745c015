/*
 * Reads, describes and checks the settings for lighting beyond direct light. Parsing stores and
 * echoes whatever number it reads; the reflectance range is tested separately by ExtrasUsable,
 * after the options are parsed.
 */
#include "extrasoptions.h"

#include <cstdio>

#include "settings.h"

bool ParseExtrasOption(char letter, const char* value, LightingExtras& extras)
{
    switch (letter) {
    case 'a':
        WarnBareValue('a', value, true);
        extras.OcclusionDistance = ReadDecimalFloat(value);
        std::printf("Ambient occlusion within %f.\n", double(extras.OcclusionDistance));
        return true;
    case 'b':
        WarnBareValue('b', value, false);
        extras.BouncePasses = ReadDecimalInt(value);
        std::printf("Bouncing light %d passes.\n", extras.BouncePasses);
        return true;
    case 'r':
        WarnBareValue('r', value, true);
        extras.Reflectance = ReadDecimalFloat(value);
        std::printf("Reflectance %f.\n", double(extras.Reflectance));
        return true;
    default: return false;
    }
}

void PrintExtrasUsage()
{
    // The zeros here are literals, while the reflectance default comes from a fresh
    // LightingExtras, so only that one follows a changed initializer.
    std::printf("\t -a %%f = Ambient occlusion distance, 0 for none. [%d]\n", 0);
    std::printf("\t -b %%d = Passes of bounced light. [%d]\n", 0);
    std::printf("\t -r %%f = Reflectance of surfaces for bounced light. [%4.2f]\n",
                double(LightingExtras().Reflectance));
}

bool ExtrasUsable(const LightingExtras& extras)
{
    // 0 and 1 themselves pass; a NaN fails the comparison and is refused.
    return extras.Reflectance >= 0.0f && extras.Reflectance <= 1.0f;
}
