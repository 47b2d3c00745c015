/*
 * Holds the mesh class identifier, the tick rate and in-place case conversion that returns the
 * string for chaining.
 */
#include "hosttypes.h"

#include <cctype>

const Class_ID triObjectClassID(TRIMESH_CLASS, 0);

int GetTicksPerFrame()
{
    return TICKS_PER_FRAME;
}

CStr& CStr::toLower()
{
    // The unsigned cast matters: tolower is undefined for negative char values other than EOF.
    for (char& c : text_)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return *this;
}

CStr& CStr::toUpper()
{
    for (char& c : text_)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return *this;
}
