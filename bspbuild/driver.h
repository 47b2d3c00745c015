// One bspbuild run: file names, the phases in order, the statistics.
#pragma once

#include "bsplevel.h"

#include <string>

// Input name from the argument: ".tn1" is appended when the name has no
// three-letter extension.
std::string BspInputName(const std::string& arg);
// Output name: the second argument (".tn2" appended when it has no
// extension), else the input with its extension replaced by "tn2".
std::string BspOutputName(const std::string& input, const char* outArg);

// Reads the TN1 world at input, builds the tree and writes the BSP table
// file at output; level holds the result and its statistics afterwards.
void RunBspBuild(BspLevel& level, const char* input, const char* output);
// The statistics lines of a run.
void PrintBspStats(const BspLevel& level);
