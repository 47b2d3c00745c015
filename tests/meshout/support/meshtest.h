// Shared helpers of the meshout tests: temporary folders, file reading, and
// running an exporter the way the host does.
#pragma once

#include <signal.h>
#include <sys/resource.h>

#include <string>
#include <vector>

#include "memscene/memhost.h"

// Exporter class indices of the library.
constexpr int TRIANGLE_EXPORTER = 0;
constexpr int WORLD_TABLE_EXPORTER = 1;
constexpr int SCENE_TEXT_EXPORTER = 2;

// A fresh empty folder under /tmp, removed with its contents on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);
// Names of the files in a folder, sorted.
std::vector<std::string> ListFolder(const std::string& path);
// The lines joined with CR LF after each, as the table writer ends them.
std::string CrLfLines(const std::vector<std::string>& lines);
// The lines joined with "\n" after each.
std::string LfLines(const std::vector<std::string>& lines);

// Gives the plug-in its module handle, as the host's loader does.
void AttachPlugin();
// Creates exporter classIndex through its descriptor, runs DoExport on the
// host's scene with the file name and destroys it; the DoExport result.
int RunExporter(int classIndex, const std::string& fileName, MemHost& host);

// Limits the size of the files this process writes while it lives, so that
// writes past the limit fail as on a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_;
    sighandler_t previousHandler_;
};
