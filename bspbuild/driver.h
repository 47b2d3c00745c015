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

// Most triangles out per triangle in, by default. Where the input bounds
// closed solids splitting adds a few percent; where triangles pass through
// one another the pieces multiply with every level of the tree.
constexpr int kDefaultGrowthLimit = 8;
// The largest value of the option that sets it.
constexpr int kMaxGrowthLimit = 1000;

// The choices of one run, from its command line.
struct BspSettings {
    int growthLimit = kDefaultGrowthLimit; // triangles out per triangle in, at most
};

// Reads the TN1 world at input, builds the tree and writes the BSP table
// file at output; level holds the result and its statistics afterwards.
// Stops with one line, before its work where it can, when output is the
// input file or cannot be created, when no triangle is left to build a tree
// of, and when the tree would pass the settings' growth limit; the file
// at output is then left as it was.
void RunBspBuild(BspLevel& level, const char* input, const char* output,
                 const BspSettings& settings = {});
// The statistics lines of a run.
void PrintBspStats(const BspLevel& level);
