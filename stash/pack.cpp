/*
 * Builds a pack from a directory tree in one or two walks and puts it in place with a rename.
 * CreatePack sets the order: an optional counting walk with a prompt, a temporary file with a
 * provisional header, a walk that queues steps for StoreFiles, then the directory and the final
 * header. ScanDirectory serves both walks, with ScanWork carrying the names, the directories being
 * walked and the skipped files. The count and total in PackFile are estimates after the first
 * walk, so they are reset before the second.
 */
#include "pack.h"

#include "packerror.h"
#include "paths.h"
#include "prompt.h"
#include "rle.h"
#include "store.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <new>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int64_t KILOBYTE = 1024;
constexpr int64_t MEGABYTE = 1024 * 1024;
constexpr int MAX_UNFINISHED_ATTEMPTS = 100;

// Serves an error message, so a failing getcwd yields "?" rather than a second error.
std::string CurrentDirectory()
{
    char current[PATH_MAX];
    return getcwd(current, sizeof current) ? std::string(current) : std::string("?");
}

// Adds a slash only where one is missing: "/" and "MAPS" give "/MAPS", and an empty directory
// leaves the name alone.
std::string JoinPath(const std::string& directory, const std::string& name)
{
    return directory.empty() || directory.back() == '/' ? directory + name : directory + "/" + name;
}

void ReadDirectory(DirScanner& scanner)
{
    DIR* dir = opendir(scanner.directory.c_str());
    if (!dir)
        PackError("Cannot locate path %s from %s\n", scanner.directory.c_str(),
                  CurrentDirectory().c_str());
    // Names are looked up relative to the open directory. The flag 0 passed to fstatat follows
    // links, so a link to a directory counts as a directory and ScanDirectory has to watch for
    // loops.
    const int fd = dirfd(dir);
    while (const dirent* found = readdir(dir)) {
        std::string name = found->d_name;
        if (name == "." || name == ".." || !MaskMatches(scanner.pattern, name))
            continue;
        // When fstatat fails, size 0 and isDirectory false remain, so MayCompress turns the match
        // down and the walk treats it as a plain file.
        DirMatch match{name, 0, false, 0, 0};
        struct stat info;
        // A link that leads nowhere stays a file, so that reading it reports it.
        if (fstatat(fd, name.c_str(), &info, 0) == 0) {
            if (!S_ISDIR(info.st_mode) && !S_ISREG(info.st_mode))
                continue; // pipes, sockets and devices hold no game data
            match.isDirectory = S_ISDIR(info.st_mode);
            match.size = info.st_size;
            match.device = info.st_dev;
            match.inode = info.st_ino;
        }
        scanner.matches.push_back(match);
    }
    closedir(dir);
    std::sort(scanner.matches.begin(), scanner.matches.end(),
              [](const DirMatch& a, const DirMatch& b) { return a.name < b.name; });
}

// The verify pass: adds what the file is expected to take in the pack.
void EstimateFile(PackFile& pack, ScanWork& work, const std::string& path, const DirMatch& file)
{
    if (MayCompress(pack, file)) {
        const uint8_t* data = ReadWholeFile(work.input, path, file.size, file.name);
        if (!pack.quiet)
            std::printf("Compression scanning \"%s\"              \r", file.name.c_str());
        // Only the returned length matters here. Of 1000 bytes, a result of 749 saves 26 percent
        // and adds 749, while 750 saves exactly 25, which is not above the minimum, and adds 1000.
        const size_t compressed = RleCompress(data, nullptr, file.size, false);
        pack.totalSize +=
            SavingPercent(compressed, file.size) > MIN_SAVING_PERCENT ? compressed : file.size;
    } else {
        if (!pack.quiet)
            std::printf("Scanning \"%s\"                          \r", file.name.c_str());
        pack.totalSize += file.size;
    }
}

void PrintPackSize(uint64_t bytes)
{
    // The cast to int is reached only below 1024, so it loses nothing; 1536 bytes print as 1.5 KB.
    if (bytes < KILOBYTE)
        std::printf("%d bytes of space.\n", static_cast<int>(bytes));
    else if (bytes < MEGABYTE)
        std::printf("%.1f KB of space.\n", static_cast<double>(bytes) / KILOBYTE);
    else
        std::printf("%.1f MB of space.\n", static_cast<double>(bytes) / MEGABYTE);
}

// The pack is built under a temporary name beside its final one, so that a
// failed run leaves an old pack of that name untouched.
void OpenUnfinishedPack(PackFile& pack, ScanWork& work, const std::string& packFileName)
{
    for (int attempt = 0; attempt < MAX_UNFINISHED_ATTEMPTS; attempt++) {
        std::string name =
            packFileName + "." + std::to_string(getpid()) + "-" + std::to_string(attempt) + ".tmp";
        // O_EXCL makes open fail on a name that exists, so no other file is overwritten; EEXIST
        // moves on to the next attempt number, and other errors end the loop.
        int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            break;
        // Recorded once the file is ours and before fdopen can fail, so that ClosePackFile removes
        // it on every later failure.
        pack.unfinishedName = name;
        pack.pack = fdopen(fd, "wb");
        if (!pack.pack) {
            close(fd);
            break;
        }
        struct stat info;
        // The new file may lie inside the tree being packed; its identity keeps the store walk
        // from packing it into itself.
        if (fstat(fd, &info) == 0)
            work.skipped.emplace_back(info.st_dev, info.st_ino);
        return;
    }
    PackError("Unable to open packfile \"%s\"", packFileName.c_str());
}

void WritePackHeader(FILE* file, const PackHeader& header)
{
    uint8_t bytes[PACK_HEADER_SIZE];
    EncodePackHeader(header, bytes);
    WriteBytes(file, bytes, sizeof bytes);
}

void WriteDirectory(const PackFile& pack)
{
    // Entry i lands at byte i * 64, so three entries make one write of 192 bytes.
    std::vector<uint8_t> bytes(pack.directory.size() * PACK_ENTRY_SIZE);
    for (size_t i = 0; i < pack.directory.size(); i++)
        EncodePackEntry(pack.directory[i], bytes.data() + i * PACK_ENTRY_SIZE);
    WriteBytes(pack.pack, bytes.data(), bytes.size());
}

void FinishPack(PackFile& pack, const std::string& packFileName)
{
    FILE* file = pack.pack;
    // Cleared before fclose, which gives up the stream even when it fails; otherwise ClosePackFile
    // would close it twice. The result is checked because buffered bytes may only reach the disk
    // here.
    pack.pack = nullptr;
    if (std::fclose(file) != 0)
        PackError("SafeWrite error");
    if (std::rename(pack.unfinishedName.c_str(), packFileName.c_str()) != 0)
        PackError("Unable to open packfile \"%s\"", packFileName.c_str());
    // Cleared only after the rename succeeds: until then ClosePackFile must still delete the
    // temporary file, and afterwards there is nothing left to delete.
    pack.unfinishedName.clear();
}

} // namespace

DirScanner MakeDirScanner(const std::string& directory, const std::string& pattern)
{
    return DirScanner{directory, pattern, true, {}, 0, {}};
}

bool NextDirMatch(DirScanner& scanner)
{
    if (scanner.firstCall) {
        scanner.firstCall = false;
        ReadDirectory(scanner);
    }
    if (scanner.next >= scanner.matches.size())
        return false;
    // The match is copied into `current`, so a reference to it shows the next match after the next
    // call.
    scanner.current = scanner.matches[scanner.next++];
    return true;
}

// The size test also protects SavingPercent, which divides by the size.
bool MayCompress(const PackFile& pack, const DirMatch& file)
{
    return pack.compress && file.size > 0 && IsCompressibleName(file.name);
}

// The quotient is rounded down, so the saving is rounded up. Data that grew gives a negative
// result: 1200 from 1000 bytes is -20. `size` must not be zero.
int SavingPercent(uint64_t compressed, uint64_t size)
{
    return 100 - static_cast<int>(compressed * 100 / size);
}

std::string MakeEntryName(ScanWork& work, const std::string& relativePath)
{
    // The limit covers the whole relative path in bytes, directories included: 54 pass, 55 are
    // refused.
    if (relativePath.size() > static_cast<size_t>(MAX_ENTRY_NAME))
        PackError("Name \"%s\" is longer than %d characters", relativePath.c_str(), MAX_ENTRY_NAME);
    if (!EntryNameIsSafe(relativePath))
        PackError("Name \"%s\" cannot be extracted safely", relativePath.c_str());
    std::string name = UpperCase(relativePath);
    // Names are compared after upper-casing, so "a.tex" and "A.TEX" in one directory clash and end
    // the run.
    if (!work.names.insert(name).second)
        PackError("Name \"%s\" is already in the pack as %s", relativePath.c_str(), name.c_str());
    return name;
}

void ScanDirectory(PackFile& pack, ScanWork& work, const std::string& directory, bool store,
                   const std::string& prefix, const std::string& mask)
{
    struct stat self;
    const bool known = stat(directory.c_str(), &self) == 0;
    // `walking` holds only the directories from the root down to this one. A directory reached
    // again below itself is a loop, while one reached through two sibling links is walked twice
    // without complaint.
    if (known) {
        const FileIdentity key(self.st_dev, self.st_ino);
        if (std::find(work.walking.begin(), work.walking.end(), key) != work.walking.end())
            PackError("Directory loop at \"%s\"", prefix.c_str());
        work.walking.push_back(key);
    }

    DirScanner files = MakeDirScanner(directory, mask);
    while (NextDirMatch(files)) {
        const DirMatch& file = files.current;
        if (file.isDirectory)
            continue;
        // Compared by device and inode rather than by name, so the packs are also recognised
        // through a link.
        if (std::find(work.skipped.begin(), work.skipped.end(),
                      FileIdentity(file.device, file.inode)) != work.skipped.end())
            continue;
        pack.fileCount++;
        const std::string entryName = MakeEntryName(work, prefix + file.name);
        const std::string path = JoinPath(directory, file.name);
        if (store)
            work.steps.push_back(StoreStep{false, "", path, file, entryName});
        else
            EstimateFile(pack, work, path, file);
    }

    // A second listing with its own mask: the caller's mask chooses files but must not keep the
    // walk out of subdirectories.
    DirScanner subdirectories = MakeDirScanner(directory, ALL_FILES_MASK);
    while (NextDirMatch(subdirectories)) {
        const DirMatch& sub = subdirectories.current;
        if (!sub.isDirectory)
            continue;
        const std::string subPrefix = prefix + sub.name + ENTRY_SEPARATOR;
        if (store)
            work.steps.push_back(StoreStep{true, subPrefix, "", {}, ""});
        ScanDirectory(pack, work, JoinPath(directory, sub.name), store, subPrefix, mask);
    }

    if (known)
        work.walking.pop_back();
}

void CreatePack(PackFile& pack, const std::string& gamePath, const std::string& packName,
                const std::string& mask)
{
    const std::string packFileName = PackFileNameOf(packName);
    ScanWork work;
    // An old pack of this name is left out of both walks, since the new one will replace it.
    struct stat old;
    if (stat(packFileName.c_str(), &old) == 0)
        work.skipped.emplace_back(old.st_dev, old.st_ino);
    pack.fileCount = 0;
    pack.totalSize = 0;
    if (pack.verify) {
        ScanDirectory(pack, work, gamePath, false, "", mask);
        std::printf("Pack file \"%s\" will contain %d files and require ", packFileName.c_str(),
                    pack.fileCount);
        PrintPackSize(pack.totalSize);
        if (!AskToContinue("Do you wish to continue? (Y/n): "))
            PackQuit("Archive operation aborted by user.\n");
        // The second walk meets the same files again; with the names kept, MakeEntryName would
        // refuse the first one as a duplicate.
        work.names.clear();
    }

    OpenUnfinishedPack(pack, work, packFileName);
    // This first header has a zero directory offset and size. It reserves the 48 bytes, as the
    // real values are known only after the files are stored.
    PackHeader header = MakePackHeader(pack);
    WritePackHeader(pack.pack, header);

    // A verify pass that counted 120 files reserves 121 entries; without that pass the count is
    // still 0 and DIRECTORY_STEP is used.
    pack.capacity = pack.fileCount > 0 ? pack.fileCount + 1 : DIRECTORY_STEP;
    try {
        pack.directory.clear();
        pack.directory.reserve(pack.capacity);
    } catch (const std::bad_alloc&) {
        PackError("SafeMalloc on \"%s\"", "pack directory");
    }
    // From here on the total must hold the bytes really stored, because the directory offset is
    // computed from it.
    pack.fileCount = 0;
    pack.totalSize = 0;

    // A fault found by the walk is reported after the files before it are
    // stored, as it would be if the walk stored each file as it went.
    std::optional<PackFailure> walkFailure;
    try {
        ScanDirectory(pack, work, gamePath, true, "", mask);
    } catch (const PackFailure& failure) {
        walkFailure = failure;
    }
    StoreFiles(pack, work.steps);
    // Thrown before the directory is written and the file renamed, so the pack stays unfinished
    // and ClosePackFile removes it.
    if (walkFailure)
        throw *walkFailure;
    WriteDirectory(pack);

    // The directory directly follows the file data: 1000 stored bytes put it at offset 1048.
    header.directoryOffset = static_cast<int32_t>(PACK_HEADER_SIZE + pack.totalSize);
    header.directorySize = static_cast<int32_t>(pack.directory.size() * PACK_ENTRY_SIZE);
    // Goes back to overwrite the provisional header with one of the same size; the rename comes
    // last, so the final name never shows a half-written pack.
    if (fseeko(pack.pack, 0, SEEK_SET) != 0)
        PackError("SafeWrite error");
    WritePackHeader(pack.pack, header);
    FinishPack(pack, packFileName);
}
