// The reading functions: listing a pack and extracting it.
#pragma once
#include "descriptor.h"
#include "packfile.h"
#include "packio.h"

#include <string>

// Working state of an extraction: where files go and the reused buffers.
struct ExtractWork {
    std::string targetName; // as typed, relative to the current directory
    Descriptor target;      // the target directory, opened without following a link
    ByteBuffer stored;
    ByteBuffer expanded;
};

// Opens the pack, reads and checks its header and directory into `pack`;
// a pack whose directory or entries lie outside the file is refused.
PackHeader OpenPack(PackFile& pack, const std::string& packFileName);

// Prints the directory of the pack named by the full game path + ".OPK"
// (or the variant FindPackFileName finds).
void ListPack(PackFile& pack, const std::string& gamePath);

// Writes every file of the pack (the full game path + ".OPK", or the variant
// FindPackFileName finds) below the directory named by the pack name, as
// typed, in the current directory; a target that is a symbolic link is
// refused.
void ExtractPack(PackFile& pack, const std::string& gamePath, const std::string& packName);

// Writes the file of entry `index` below the work's target directory,
// making every directory level its name needs. Every level and the file are
// opened relative to the one above without following links: an entry whose
// path meets a symbolic link is refused.
void ExtractEntry(PackFile& pack, ExtractWork& work, int index);
