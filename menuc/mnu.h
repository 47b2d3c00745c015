// The .mnu file: a 32-byte header, each menu record followed by its choice
// records, the string offset table and the zero-ended strings. Numbers are
// little-endian signed 32-bit unless stated, with no padding.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "menus.h"
#include "symbols.h"

constexpr int MNU_HEADER_SIZE = 32;
constexpr int MNU_MENU_RECORD_SIZE = 24;
constexpr int MNU_CHOICE_RECORD_SIZE = 36;
constexpr std::uint8_t MNU_MAGIC[4] = {0x4D, 0x4E, 0x55, 0x1A};
constexpr std::uint16_t MNU_VERSION_MAJOR = 1;
constexpr std::uint16_t MNU_VERSION_MINOR = 0;

struct MnuHeader {
    std::uint8_t magic[4] = {MNU_MAGIC[0], MNU_MAGIC[1], MNU_MAGIC[2], MNU_MAGIC[3]};
    std::uint16_t versionMajor = MNU_VERSION_MAJOR;
    std::uint16_t versionMinor = MNU_VERSION_MINOR;
    std::int32_t fileSize = 0;
    std::int32_t menuCount = 0;
    std::int32_t menuOffset = 0;
    std::int32_t stringCount = 0;
    std::int32_t stringTableOffset = 0; // the string offset table
    std::int32_t stringDataOffset = 0;  // the strings themselves
};

// The bytes of the .mnu file for the menu table and the pool.
std::vector<std::uint8_t> BuildMnuImage(const MenuTable& table, const StringPool& pool);

// Writes the .mnu file to path. A file that cannot be created, or a failed
// write, ends the compile with exit code 1; a failed write removes the
// partial file, so an output file is complete or absent.
void WriteMnuFile(const MenuTable& table, const StringPool& pool, const std::string& path);
