/*
 * Works out path, pack and entry names as text and decides which names match a mask, may be
 * compressed or are accepted as entries. FullPath gives the absolute path from which the pack name
 * and the candidate pack files are derived. Only FullPath, for the current directory, and
 * FindPackFileName, for existing files, ask the system anything. SplitAt keeps empty parts, which
 * FullPath drops and EntryNameIsSafe refuses.
 */
#include "paths.h"

#include "packfile.h"

#include <algorithm>
#include <climits>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Changes ASCII letters only, whatever the locale; other bytes pass through unchanged.
char UpperChar(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

std::vector<std::string> SplitAt(const std::string& text, const char* separators)
{
    // Yields at least one part: empty text gives one empty part, and a leading, trailing or
    // doubled separator gives an empty part too.
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t end = text.find_first_of(separators, start);
        parts.push_back(
            text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return parts;
        start = end + 1;
    }
}

// Case-insensitive wildcard match; a '*' retries from the last star only,
// which keeps the match linear in practice.
bool WildcardMatches(const std::string& mask, const std::string& name)
{
    size_t m = 0, n = 0;
    // `star` is the last '*' seen and `resume` the place in the name where its match ends. On a
    // mismatch the star takes one more character: "*.TEX" on "a.b.tex" fails at 'b' after the
    // first dot, then succeeds from the second.
    size_t star = std::string::npos, resume = 0;
    while (n < name.size()) {
        if (m < mask.size() && mask[m] == '*') {
            star = m++;
            resume = n;
        } else if (m < mask.size() &&
                   (mask[m] == '?' || UpperChar(mask[m]) == UpperChar(name[n]))) {
            m++;
            n++;
        } else if (star != std::string::npos) {
            m = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    // The name is used up, so what is left of the mask may only be stars.
    while (m < mask.size() && mask[m] == '*')
        m++;
    return m == mask.size();
}

} // namespace

std::string FullPath(const std::string& path)
{
    if (path.empty())
        return "";
    std::string joined = path;
    if (path[0] != '/') {
        char current[PATH_MAX];
        if (!getcwd(current, sizeof current))
            return "";
        joined = std::string(current) + "/" + path;
    }
    // Resolved as text, without following links: "x/../duke" in /games becomes "/games/duke", and
    // ".." at the root is dropped.
    std::vector<std::string> kept;
    for (const std::string& part : SplitAt(joined, "/")) {
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            if (!kept.empty())
                kept.pop_back();
            continue;
        }
        kept.push_back(part);
    }
    std::string full;
    for (const std::string& part : kept)
        full += "/" + part;
    // A trailing slash is kept, which makes PackNameOf return an empty name for such a path.
    if (full.empty() || path.back() == '/')
        full += "/";
    if (full.size() > static_cast<size_t>(MAX_FULL_PATH))
        return "";
    return full;
}

std::string PackNameOf(const std::string& fullPath)
{
    size_t last = fullPath.find_last_of(":\\/");
    return last == std::string::npos ? fullPath : fullPath.substr(last + 1);
}

std::string PackFileNameOf(const std::string& packName)
{
    return UpperCase(packName) + PACK_EXTENSION;
}

std::vector<std::string> PackFileCandidates(const std::string& gamePath)
{
    const std::string packName = PackNameOf(gamePath);
    // Keeps its trailing separator, so a name can be appended directly.
    const std::string directory = gamePath.substr(0, gamePath.size() - packName.size());
    const std::string bases[] = {gamePath, directory + UpperCase(packName)};
    const std::string extensions[] = {PACK_EXTENSION, PACK_EXTENSION_LOWER};
    std::vector<std::string> candidates;
    // For "/g/duke" the order is duke.OPK, DUKE.OPK, duke.opk, DUKE.opk; a name already in upper
    // case would repeat, hence the search.
    for (const std::string& extension : extensions)
        for (const std::string& base : bases)
            if (std::find(candidates.begin(), candidates.end(), base + extension) ==
                candidates.end())
                candidates.push_back(base + extension);
    return candidates;
}

std::string FindPackFileName(const std::string& gamePath)
{
    const std::vector<std::string> candidates = PackFileCandidates(gamePath);
    for (const std::string& name : candidates) {
        struct stat info;
        if (stat(name.c_str(), &info) == 0 && !S_ISDIR(info.st_mode))
            return name;
    }
    // With no match the first choice is returned, so a result does not prove that the file exists.
    // The list is never empty.
    return candidates.front();
}

std::string UpperCase(std::string text)
{
    for (char& c : text)
        c = UpperChar(c);
    return text;
}

bool MaskMatches(const std::string& mask, const std::string& name)
{
    if (WildcardMatches(mask, name))
        return true;
    // A mask ending in ".*" also matches names without an extension: "*.*" is retried as "*" and
    // accepts "README".
    const std::string anyExtension = ".*";
    return mask.size() >= anyExtension.size() &&
           mask.compare(mask.size() - anyExtension.size(), anyExtension.size(), anyExtension) ==
               0 &&
           WildcardMatches(mask.substr(0, mask.size() - anyExtension.size()), name);
}

bool IsCompressibleName(const std::string& name)
{
    // Only the text after the last dot counts, so "a.tex" qualifies and "a.tex.bak" does not.
    size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        return false;
    std::string extension = UpperCase(name.substr(dot + 1));
    return extension == "SFD" || extension == "TEX";
}

std::vector<std::string> EntryNameParts(const std::string& name)
{
    // Both separators split, so a backslash inside a file name counts as a directory level.
    return SplitAt(name, "\\/");
}

bool EntryNameIsSafe(const std::string& name)
{
    bool driveLetter = name.size() >= 2 && name[1] == ':' &&
                       ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
    if (driveLetter)
        return false;
    // An empty part also stands for a leading separator, so absolute names such as "/x" are
    // refused along with "A//B" and names that climb with "..".
    for (const std::string& part : EntryNameParts(name))
        if (part.empty() || part == "..")
            return false;
    return true;
}
