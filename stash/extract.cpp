#include "extract.h"

#include "littleendian.h"
#include "packerror.h"
#include "paths.h"
#include "prompt.h"
#include "rle.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

constexpr int UNCOMPRESSED_LENGTH_OFFSET = 2; // inside a compressed block

int64_t FileLength(FILE* file)
{
    // A failed fstat gives -1, which LiesInside can never accept, so the pack is then refused.
    struct stat info;
    return fstat(fileno(file), &info) == 0 ? static_cast<int64_t>(info.st_size) : -1;
}

// The 64-bit parameters keep the sum from overflowing when offset and size are both near the
// 32-bit limit. An empty range exactly at the end is accepted: offset 100, size 0, length 100.
bool LiesInside(int64_t offset, int64_t size, int64_t length)
{
    return offset >= 0 && size >= 0 && offset + size <= length;
}

// Later code relies on these checks: entry ranges can be read in full, the method is one of two
// known values, and a compressed block is long enough to hold its header.
void CheckEntry(const PackEntry& entry, int64_t packLength)
{
    const std::string name = EntryNameText(entry);
    if (!LiesInside(entry.offset, entry.size, packLength))
        PackError("Entry %s lies beyond the end of the pack", name.c_str());
    if (entry.method != METHOD_STORED && entry.method != METHOD_COMPRESSED)
        PackError("Unknown method %d for %s", entry.method, name.c_str());
    if (entry.method == METHOD_COMPRESSED && entry.size < RLE_HEADER_SIZE)
        PackError("Cannot read uncompressed size of %s", name.c_str());
}

// Both labels are seven characters wide, which keeps the columns of the listing aligned.
const char* MethodLabel(uint8_t method)
{
    return method == METHOD_COMPRESSED ? "Deflate" : "Stored ";
}

// The uncompressed size of a listed entry, read from its block's header.
int32_t UncompressedSize(PackFile& pack, const PackEntry& entry)
{
    if (entry.method != METHOD_COMPRESSED)
        return entry.size;
    uint8_t bytes[4];
    SeekForRead(pack.pack, int64_t{entry.offset} + UNCOMPRESSED_LENGTH_OFFSET);
    ReadBytes(pack.pack, bytes, sizeof bytes);
    return GetInt32(bytes);
}

// 100 - stored * 100 / uncompressed in unsigned division, 0 for an empty file.
int RatioPercent(int32_t stored, int32_t uncompressed)
{
    const uint64_t whole = static_cast<uint32_t>(uncompressed);
    if (whole == 0)
        return 0;
    return static_cast<int>(
        100 - static_cast<int64_t>(uint64_t{static_cast<uint32_t>(stored)} * 100 / whole));
}

constexpr int DIRECTORY_FLAGS = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr int FILE_FLAGS = O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;

// Whether name in the directory dirFd is a symbolic link, not followed.
bool IsSymbolicLink(int dirFd, const std::string& name)
{
    struct stat info;
    return fstatat(dirFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode);
}

// An entry is written only through the directories extraction made or
// found as real directories: a link already in the target (to anywhere)
// stops the run, so no file lands outside it.
[[noreturn]] void RefuseLink(const std::string& name, const std::string& shown)
{
    PackError("Unsafe entry name %s (%s is a symbolic link)", name.c_str(), shown.c_str());
}

[[noreturn]] void RefuseTargetLink(const char* target)
{
    PackError("Unsafe extract dir %s (a symbolic link)", target);
}

// Opens (making it first when absent) each directory level the entry's name
// holds before its file name, each relative to the one above; returns the
// innermost one.
Descriptor OpenEntryDirectory(const PackFile& pack, const ExtractWork& work,
                              const std::string& name, const std::vector<std::string>& parts)
{
    Descriptor current(dup(work.target.Get()));
    if (current.Get() < 0)
        PackError("Cannot change to path %s\n", work.targetName.c_str());
    size_t separator = std::string::npos;
    for (size_t i = 0; i + 1 < parts.size(); i++) {
        separator = name.find_first_of("\\/", separator + 1);
        const std::string shown = name.substr(0, separator);
        const char* part = parts[i].c_str();
        if (mkdirat(current.Get(), part, 0777) == 0) {
            if (!pack.quiet)
                std::printf("creating %s\n", shown.c_str());
        } else if (errno != EEXIST) {
            PackError("Error creating sub dir: %s\n", shown.c_str());
        }
        Descriptor next(openat(current.Get(), part, DIRECTORY_FLAGS));
        if (next.Get() < 0) {
            if (IsSymbolicLink(current.Get(), part))
                RefuseLink(name, shown);
            PackError("Error creating sub dir: %s\n", shown.c_str());
        }
        current = std::move(next);
    }
    return current;
}

void WriteExtractedFile(const PackFile& pack, const ExtractWork& work, const std::string& name,
                        const uint8_t* data, size_t size)
{
    const std::vector<std::string> parts = EntryNameParts(name);
    const Descriptor directory = OpenEntryDirectory(pack, work, name, parts);
    Descriptor file(openat(directory.Get(), parts.back().c_str(), FILE_FLAGS, 0666));
    if (file.Get() < 0) {
        if (IsSymbolicLink(directory.Get(), parts.back()))
            RefuseLink(name, name);
        PackError("Unable to open file %s for writing.\n", name.c_str());
    }
    if (!pack.quiet)
        std::printf("writing %s\n", name.c_str());
    for (size_t done = 0; done < size;) {
        const ssize_t written = write(file.Get(), data + done, size - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            PackError("SafeWrite error");
        done += static_cast<size_t>(written);
    }
    if (close(file.Release()) != 0)
        PackError("SafeWrite error");
}

} // namespace

PackHeader OpenPack(PackFile& pack, const std::string& packFileName)
{
    pack.pack = std::fopen(packFileName.c_str(), "rb");
    if (!pack.pack)
        PackError("Unable to open packfile \"%s\"", packFileName.c_str());
    uint8_t bytes[PACK_HEADER_SIZE];
    ReadBytes(pack.pack, bytes, sizeof bytes);
    const PackHeader header = DecodePackHeader(bytes);
    if (header.version != PACK_VERSION)
        PackError(
            "Expected version %d, but got %d", PACK_VERSION, static_cast<int8_t>(header.version));

    const int64_t length = FileLength(pack.pack);
    if (!LiesInside(header.directoryOffset, header.directorySize, length))
        PackError("Directory of \"%s\" lies beyond the end of the file", packFileName.c_str());
    const size_t count = static_cast<size_t>(header.directorySize) / PACK_ENTRY_SIZE;
    std::vector<uint8_t> entries;
    try {
        entries.resize(count * PACK_ENTRY_SIZE);
        pack.directory.resize(count);
    } catch (const std::bad_alloc&) {
        PackError("SafeMalloc on \"%s\"", "pack directory");
    }
    SeekForRead(pack.pack, header.directoryOffset);
    ReadBytes(pack.pack, entries.data(), entries.size());
    for (size_t i = 0; i < count; i++) {
        pack.directory[i] = DecodePackEntry(entries.data() + i * PACK_ENTRY_SIZE);
        CheckEntry(pack.directory[i], length);
    }
    return header;
}

void ListPack(PackFile& pack, const std::string& gamePath)
{
    const PackHeader header = OpenPack(pack, FindPackFileName(gamePath));
    std::printf("Packfile - %s\t%d files\n\n", TitleText(header.title).c_str(),
                static_cast<int>(pack.directory.size()));
    std::printf(" Length  Method   Size   Ratio  Name\n");
    std::printf(" ------  ------   -----  -----  ----\n");
    for (const PackEntry& entry : pack.directory) {
        const int32_t uncompressed = UncompressedSize(pack, entry);
        std::printf("%7d  ", entry.size);
        std::printf("%s", MethodLabel(entry.method));
        std::printf("%7d  ", uncompressed);
        std::printf("%3d%%  ", RatioPercent(entry.size, uncompressed));
        std::printf("%s\n", EntryNameText(entry).c_str());
    }
}

void ExtractPack(PackFile& pack, const std::string& gamePath, const std::string& packName)
{
    const std::string packFileName = FindPackFileName(gamePath);
    ExtractWork work;
    work.targetName = packName;
    const char* target = work.targetName.c_str();
    std::printf("Extracting %s to %s\n", packFileName.c_str(), target);
    OpenPack(pack, packFileName);

    if (mkdir(target, 0777) != 0) {
        if (errno != EEXIST)
            PackError("Error creating extract dir: %s\n", target);
        if (IsSymbolicLink(AT_FDCWD, target))
            RefuseTargetLink(target);
        if (!AskToContinue("Directory exists - Do you wish to continue? (Y/n): "))
            PackQuit("Aborted by user.\n");
    }
    work.target = Descriptor(open(target, DIRECTORY_FLAGS));
    if (work.target.Get() < 0) {
        if (IsSymbolicLink(AT_FDCWD, target))
            RefuseTargetLink(target);
        PackError("Cannot change to path %s\n", target);
    }

    for (size_t i = 0; i < pack.directory.size(); i++)
        ExtractEntry(pack, work, static_cast<int>(i));
}

void ExtractEntry(PackFile& pack, ExtractWork& work, int index)
{
    const PackEntry& entry = pack.directory[index];
    const std::string name = EntryNameText(entry);
    if (!EntryNameIsSafe(name))
        PackError("Unsafe entry name %s", name.c_str());

    uint8_t* stored = ReserveBuffer(work.stored, entry.size, "extract buffer");
    SeekForRead(pack.pack, entry.offset);
    ReadBytes(pack.pack, stored, entry.size);

    const uint8_t* data = stored;
    size_t size = entry.size;
    if (entry.method == METHOD_COMPRESSED) {
        if (!pack.quiet)
            std::printf("Inflating ... ");
        size = RleExpand(stored, nullptr, entry.size, false);
        if (size == 0)
            PackError("Cannot read uncompressed size of %s", name.c_str());
        uint8_t* expanded = ReserveBuffer(work.expanded, size, "decomp buffer");
        if (RleExpand(stored, expanded, entry.size, true) != size)
            PackError("Decompress Failed on %s", name.c_str());
        data = expanded;
    }

    WriteExtractedFile(pack, work, name, data, size);
}
