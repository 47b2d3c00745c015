#include "pendingfile.h"

#include "tablelib.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kTempSuffix = ".part";

// Runs at every exit, the table library's and bspbuild's failures included,
// and frees the record it was handed.
void RemoveUncommitted(int, void* record)
{
    const PendingFile* pending = static_cast<const PendingFile*>(record);
    if (!pending->committed)
        unlink(pending->tempName.c_str());
    delete pending;
}

} // namespace

PendingFile* OpenPendingFile(const std::string& path)
{
    struct stat info;
    if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        return nullptr;
    const std::string tempName = path + kTempSuffix;
    int fd = open(tempName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return nullptr;
    close(fd);
    // Owned by the exit handler, which may run at any later point and frees it.
    PendingFile* pending = new PendingFile{path, tempName, false};
    if (on_exit(RemoveUncommitted, pending) != 0) {
        unlink(tempName.c_str());
        delete pending;
        return nullptr;
    }
    return pending;
}

bool CommitPendingTableFile(PendingFile& pending, TR_Entity* list)
{
    TR_WriteTRIFile(pending.tempName.c_str(), list);
    if (rename(pending.tempName.c_str(), pending.finalName.c_str()) != 0)
        return false;
    pending.committed = true;
    return true;
}
