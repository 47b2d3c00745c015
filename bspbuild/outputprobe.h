// Whether an output file could be written, asked before the work that makes
// it, so that a run which could not write its result stops at once. The
// table writer itself writes beside the file and renames over it when
// complete, so a failed write leaves an earlier file as it was.
#pragma once

#include <string>

// False when path is a folder, or when the folder that would hold it (the
// one the name ends in, or the current one) is missing or not writable. A
// symbolic link at path is left to the writer, which writes through it.
bool OutputCanBeCreated(const std::string& path);
