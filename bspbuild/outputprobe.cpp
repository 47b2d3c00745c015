/*
 * Looks at the path itself and then at the folder that would hold it, without creating or opening
 * anything.
 */
#include "outputprobe.h"

#include <sys/stat.h>
#include <unistd.h>

bool OutputCanBeCreated(const std::string& path)
{
    struct stat info;
    if (lstat(path.c_str(), &info) == 0) {
        if (S_ISLNK(info.st_mode))
            return true;
        if (S_ISDIR(info.st_mode))
            return false;
    }
    const size_t slash = path.rfind('/');
    // For "/hall.tn2" the slash is at 0 and the text before it is empty, so the root is named
    // outright.
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : path.substr(0, slash);
    return stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
           access(folder.c_str(), W_OK | X_OK) == 0;
}
