// An output file written under a temporary name beside its final one and
// renamed over it only when complete: a run that fails part way (every
// failure ends the program) leaves no half-written file, and an older file
// of the final name survives it.
#pragma once

#include <cstdio>
#include <string>

// Name the file is written under until it is committed.
std::string PartialOutputName(const std::string& finalName);

// Creates the temporary file for binary reading and writing; it is removed
// should the program end before CommitPartialOutput.
FILE* OpenPartialOutput(const std::string& finalName);

// Closes the file (a failed flush is fatal) and renames it to its final name.
void CommitPartialOutput(FILE* file, const std::string& finalName);
