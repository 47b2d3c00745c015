// The folder and file-name parts of the paths a scene-file export handles.
#pragma once

#include <string>

// Everything before the last '/' ("." when there is none, "/" for a file
// of the root).
std::string FolderOf(const std::string& path);
// Everything after the last '/'.
std::string BaseName(const std::string& path);
