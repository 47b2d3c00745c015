// Whole files and directory listings for tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testcommon {

// The whole content of a file; both throw when the file cannot be opened.
std::string ReadFile(const std::string& path);
std::vector<uint8_t> ReadBytes(const std::string& path);

// Writes a whole file, making its parent directories first; throws when it
// cannot be written.
void WriteFile(const std::string& path, const std::string& text);
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);

// Whether anything stands at path (a dangling link counts).
bool FileExists(const std::string& path);

// Names of the entries of a directory (not recursive), sorted.
std::vector<std::string> ListFiles(const std::string& directory);

// The lines joined, each followed by CR LF, as the table writer ends them.
std::string CrLfLines(const std::vector<std::string>& lines);
// The lines joined, each followed by "\n".
std::string LfLines(const std::vector<std::string>& lines);
// text with every "\n" turned into CR LF.
std::string CrLfText(const std::string& text);

} // namespace testcommon
