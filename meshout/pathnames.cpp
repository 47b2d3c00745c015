/*
 * Finds the file name and its extension within a path, accepting both kinds of slash.
 */
#include "pathnames.h"

size_t FileNameStart(const std::string& path)
{
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? 0 : slash + 1;
}

size_t FindExtensionDot(const std::string& path, size_t minOffset)
{
    size_t start = FileNameStart(path);
    size_t dot = path.rfind('.');
    // In "maps.v2/wood" the dot at 4 lies before the name at 8, so it is rejected.
    if (dot == std::string::npos || dot < start + minOffset)
        return std::string::npos;
    return dot;
}
