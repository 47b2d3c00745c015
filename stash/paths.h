// Names and paths: the full game path, the pack name, file masks and the
// entry names stored in a pack.
#pragma once
#include <string>
#include <vector>

constexpr int MAX_FULL_PATH = 4095; // the longest path the system resolves
constexpr char ENTRY_SEPARATOR = '\\';

// The path resolved against the current directory, with "." and ".."
// folded; it need not exist. A trailing '/' is kept, so the pack name is
// empty. Empty text when it cannot be resolved or is too long.
std::string FullPath(const std::string& path);

// The text after the last ':', '\\' or '/' (the whole path without them).
std::string PackNameOf(const std::string& fullPath);

// The name of the pack a game directory is archived to: upper case + ".OPK".
std::string PackFileNameOf(const std::string& packName);

// The names a listing or an extraction looks for the pack under, in order:
// the game path + ".OPK" as typed, then with the pack name (its last
// component) in upper case as archiving writes it, then both with ".opk".
std::vector<std::string> PackFileCandidates(const std::string& gamePath);

// The first candidate that exists and is no directory; the game path +
// ".OPK" as typed when none does, so that the failure to open names it.
std::string FindPackFileName(const std::string& gamePath);

// ASCII upper case, independent of the locale.
std::string UpperCase(std::string text);

// Wildcard match of a file name, case-insensitive: '*' any run, '?' one
// character; a mask ending in ".*" also matches names without that dot, so
// "*.*" matches every file.
bool MaskMatches(const std::string& mask, const std::string& name);

// SFD and TEX files may be stored compressed.
bool IsCompressibleName(const std::string& name);

// The components of an entry name, split at '\\' (and '/', which a pack
// never holds but a hand-made one might).
std::vector<std::string> EntryNameParts(const std::string& name);

// An entry name that stays inside the directory it is extracted to: not
// absolute, no drive letter, no empty or ".." component.
bool EntryNameIsSafe(const std::string& name);
