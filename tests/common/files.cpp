/*
 * Reads and writes whole files in binary mode, lists directories and builds text with chosen line
 * ends. The public readers share OpenForRead and both writers go through WriteWhole, so failures
 * to open or write are reported in one place each, as a runtime_error naming the path.
 */
#include "files.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace testcommon {

namespace {

std::ifstream OpenForRead(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return in;
}

void WriteWhole(const std::string& path, const char* data, size_t size)
{
    std::filesystem::path parent = std::filesystem::path(path).parent_path();
    // A bare file name has an empty parent, for which there is no directory to make.
    if (!parent.empty())
        std::filesystem::create_directories(parent);
    std::ofstream out(path, std::ios::binary);
    out.write(data, static_cast<std::streamsize>(size));
    // This also catches a failed open, because writing to a stream in a failed state does nothing.
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

std::string JoinLines(const std::vector<std::string>& lines, const char* end)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + end;
    return text;
}

} // namespace

std::string ReadFile(const std::string& path)
{
    std::ifstream in = OpenForRead(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in = OpenForRead(path);
    return std::vector<uint8_t>(
        std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& text)
{
    WriteWhole(path, text.data(), text.size());
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    WriteWhole(path, reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

bool FileExists(const std::string& path)
{
    // symlink_status looks at the link itself, so a link whose target is gone still counts.
    return std::filesystem::exists(std::filesystem::symlink_status(path));
}

std::vector<std::string> ListFiles(const std::string& directory)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no fixed order; sorting lets tests compare the list directly.
    std::sort(names.begin(), names.end());
    return names;
}

std::string CrLfLines(const std::vector<std::string>& lines)
{
    return JoinLines(lines, "\r\n");
}

std::string LfLines(const std::vector<std::string>& lines)
{
    return JoinLines(lines, "\n");
}

std::string CrLfText(const std::string& text)
{
    std::string out;
    for (char c : text) {
        // A CR already present is kept, so "a\r\n" becomes "a\r\r\n".
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

} // namespace testcommon
