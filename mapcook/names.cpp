// Completing the file names of the command line.
#include <string>

#include "mapworld.h"

namespace {

// Whether the name ends in a three-letter extension: its fourth-last
// character is the full stop.
bool HasExtension(const std::string& name)
{
    return name.size() >= 4 && name[name.size() - 4] == '.';
}

} // namespace

std::string DefaultExtension(const std::string& name, const char* extension)
{
    if (HasExtension(name))
        return name;
    return name + "." + extension;
}

std::string ForceExtension(const std::string& name, const char* extension)
{
    if (HasExtension(name))
        return name.substr(0, name.size() - 3) + extension;
    return name + "." + extension;
}
