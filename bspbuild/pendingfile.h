// An output file written under a temporary name beside its final one and
// renamed over it only when complete: a run that fails part way (every
// failure ends the program) leaves an earlier file of the final name as it
// was, and no partial file beside it.
#pragma once

#include <string>

struct TR_Entity;

struct PendingFile {
    std::string finalName;
    std::string tempName;
    bool committed = false;
};

// Creates the temporary file, empty, so that an output that cannot be made
// stops the run before its work; null when it cannot be created or path is
// a folder. Should the program end before CommitPendingFile, the temporary
// file is removed. The record lives until the program ends (the exit
// handler frees it).
PendingFile* OpenPendingFile(const std::string& path);

// Writes the table file list into the temporary file (a failed write ends
// the program through the table writer) and renames it over the final
// name; false when the rename fails (the temporary file goes at exit).
bool CommitPendingTableFile(PendingFile& pending, TR_Entity* list);
