#include "extract.h"

#include "littleendian.h"
#include "packerror.h"
#include "paths.h"
#include "prompt.h"
#include "rle.h"

#include <cerrno>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr int UNCOMPRESSED_LENGTH_OFFSET = 2; // inside a compressed block

int64_t FileLength(FILE* file)
{
    struct stat info;
    return fstat(fileno(file), &info) == 0 ? static_cast<int64_t>(info.st_size) : -1;
}

bool LiesInside(int64_t offset, int64_t size, int64_t length)
{
    return offset >= 0 && size >= 0 && offset + size <= length;
}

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

std::string ExtractedPath(const ExtractWork& work, const std::string& name)
{
    std::string path = work.target;
    for (const std::string& part : EntryNameParts(name))
        path += "/" + part;
    return path;
}

// Makes the directory levels an entry's name holds before its file name.
void MakeEntryDirectories(const PackFile& pack, const ExtractWork& work, const std::string& name)
{
    for (size_t separator = name.find_first_of("\\/"); separator != std::string::npos;
         separator = name.find_first_of("\\/", separator + 1)) {
        const std::string shown = name.substr(0, separator);
        if (mkdir(ExtractedPath(work, shown).c_str(), 0777) == 0) {
            if (!pack.quiet)
                std::printf("creating %s\n", shown.c_str());
        } else if (errno != EEXIST) {
            PackError("Error creating sub dir: %s\n", shown.c_str());
        }
    }
}

void WriteExtractedFile(const PackFile& pack, const std::string& path, const std::string& name,
                        const uint8_t* data, size_t size)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        PackError("Unable to open file %s for writing.\n", name.c_str());
    if (!pack.quiet)
        std::printf("writing %s\n", name.c_str());
    const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
    if (std::fclose(file) != 0 || !written)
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
    work.target = packName;
    std::printf("Extracting %s to %s\n", packFileName.c_str(), work.target.c_str());
    OpenPack(pack, packFileName);

    if (mkdir(work.target.c_str(), 0777) != 0) {
        if (errno != EEXIST)
            PackError("Error creating extract dir: %s\n", work.target.c_str());
        if (!AskToContinue("Directory exists - Do you wish to continue? (Y/n): "))
            PackQuit("Aborted by user.\n");
    }
    struct stat info;
    if (stat(work.target.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        PackError("Cannot change to path %s\n", work.target.c_str());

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

    MakeEntryDirectories(pack, work, name);
    WriteExtractedFile(pack, ExtractedPath(work, name), name, data, size);
}
