/*
 * Lays out a complete .mnu image in memory, then writes it to disk in one call. The image holds
 * the header, the menus with their choices, the string offsets and the string bytes, in that
 * order. Each section's offset is the buffer length at the moment the section begins, so it must
 * be recorded just before the section is appended.
 */
#include "mnu.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

#include "diagnostics.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void AppendUint(Bytes& bytes, std::uint32_t value, int size)
{
    // Puts the lowest byte first whatever the host's byte order: 0x1234 with size 2 becomes 34 12.
    // The size may not exceed 4, the width of the value.
    for (int i = 0; i < size; ++i)
        bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void AppendInt32(Bytes& bytes, std::int32_t value)
{
    AppendUint(bytes, static_cast<std::uint32_t>(value), 4);
}

std::int32_t Position(const Bytes& bytes)
{
    return static_cast<std::int32_t>(bytes.size());
}

void AppendHeader(Bytes& bytes, const MnuHeader& header)
{
    bytes.insert(bytes.end(), header.magic, header.magic + 4);
    AppendUint(bytes, header.versionMajor, 2);
    AppendUint(bytes, header.versionMinor, 2);
    AppendInt32(bytes, header.fileSize);
    AppendInt32(bytes, header.menuCount);
    AppendInt32(bytes, header.menuOffset);
    AppendInt32(bytes, header.stringCount);
    AppendInt32(bytes, header.stringTableOffset);
    AppendInt32(bytes, header.stringDataOffset);
}

void AppendMenuRecord(Bytes& bytes, const Menu& menu)
{
    for (std::int32_t field : {menu.menutitle, menu.numchoices, menu.curchoice, menu.menuflag,
                               menu.initaction, menu.renderfunc})
        AppendInt32(bytes, field);
}

void AppendChoiceRecord(Bytes& bytes, const Choice& choice)
{
    for (std::int32_t field :
         {choice.choicetitle, choice.type, choice.choiceflag, choice.rangevalue, choice.rangemax,
          choice.rangemin, choice.curtext, choice.action, choice.submenu})
        AppendInt32(bytes, field);
}

void AppendMenus(Bytes& bytes, const MenuTable& table)
{
    // Menu records vary in length: one with 2 choices takes 24 + 2 * 36 = 96 bytes. Both counts
    // index fixed arrays directly, so they must already fit the slots; a negative count appends
    // nothing.
    for (int i = 0; i < table.menuCount; ++i) {
        const Menu& menu = table.menus[i];
        AppendMenuRecord(bytes, menu);
        for (int j = 0; j < menu.numchoices; ++j)
            AppendChoiceRecord(bytes, menu.choices[j]);
    }
}

void AppendStringOffsets(Bytes& bytes, const StringPool& pool)
{
    // Offsets count from the start of the string data, not of the file. The extra 1 covers the
    // terminating zero that AppendStringData adds, so "ab", "" and "c" get 0, 3 and 4.
    std::uint32_t offset = 0;
    for (const std::string& text : pool.strings) {
        AppendUint(bytes, offset, 4);
        offset += static_cast<std::uint32_t>(text.size()) + 1;
    }
}

void AppendStringData(Bytes& bytes, const StringPool& pool)
{
    for (const std::string& text : pool.strings) {
        bytes.insert(bytes.end(), text.begin(), text.end());
        bytes.push_back(0);
    }
}

// Writes all of bytes and closes the file; false if any of it failed,
// the flush at closing included.
bool WriteAndClose(std::FILE* file, const Bytes& bytes)
{
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // The flush stands left of && so that it runs even after a short write; the close below is
    // placed the same way, so the stream is closed on every path.
    written = std::fflush(file) == 0 && written;
    return std::fclose(file) == 0 && written;
}

bool IsRegularFile(std::FILE* file)
{
    struct stat info;
    // Asks about the open stream, not the path, and a failed query counts as not regular.
    return fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace

std::vector<std::uint8_t> BuildMnuImage(const MenuTable& table, const StringPool& pool)
{
    MnuHeader header;
    header.menuCount = table.menuCount;
    Bytes bytes;
    // Reserves the header's 32 bytes while its offsets are still unknown, which makes menuOffset
    // 32.
    AppendHeader(bytes, header);
    header.menuOffset = Position(bytes);
    AppendMenus(bytes, table);
    header.stringCount = static_cast<std::int32_t>(pool.strings.size());
    header.stringTableOffset = Position(bytes);
    AppendStringOffsets(bytes, pool);
    header.stringDataOffset = Position(bytes);
    AppendStringData(bytes, pool);
    header.fileSize = Position(bytes);
    // The completed header replaces the one written first.
    Bytes finalHeader;
    AppendHeader(finalHeader, header);
    // Both headers have the same length, so the copy overwrites exactly those bytes and no
    // recorded offset shifts.
    std::copy(finalHeader.begin(), finalHeader.end(), bytes.begin());
    return bytes;
}

void WriteMnuFile(const MenuTable& table, const StringPool& pool, const std::string& path)
{
    // The whole file is built before the output is touched, so nothing that
    // fails on the way leaves a file behind.
    Bytes bytes = BuildMnuImage(table, pool);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        ToolFailure("Unable to open output file '" + path + "'\n");
    // Only a file this run made may be removed: never a device or a pipe.
    bool removable = IsRegularFile(file);
    // The stream is closed after this call whether or not it succeeds, so the file type has to be
    // queried beforehand.
    if (!WriteAndClose(file, bytes)) {
        if (removable)
            std::remove(path.c_str());
        ToolFailure("Unable to write to output file\n");
    }
}
