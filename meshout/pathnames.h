// File-name surgery shared by the exporters.
#pragma once

#include <string>

// Index of the first character of the file name in path (after the last
// '/' or '\'); 0 when path has no folder part.
size_t FileNameStart(const std::string& path);
// Index of the last '.' of the file name in path at least minOffset
// characters into the file name; npos when there is none. A '.' in a
// folder name never counts.
size_t FindExtensionDot(const std::string& path, size_t minOffset);
