// lixbake's command line: the banner, the usage text, the options that make
// the run settings, and the input and output names.
#pragma once

#include "world.h"

// Longest file name held, with its terminating zero.
constexpr int kFileNameSize = 256;

// The one-line banner with the tool's name and version.
void PrintBanner();
// The line --version prints: the toolchain's version and the compiler's.
void PrintVersion();
// Whether the command line is made of option alone.
bool OnlyOption(int argc, char** argv, const char* option);
// The usage text with the defaults.
void PrintUsage();

// Reads the options from argv[1] on, printing each one's confirmation line
// in command-line order; returns the index of the first argument that is
// not an option (argc when there is none). Unknown letters are ignored.
int ParseOptions(int argc, char** argv, RunSettings& settings);

// Derives the input and output names from the input argument and the
// optional output argument (null when absent). Returns 0 when a name would
// not fit kFileNameSize with its extension.
// The output file or its binary companion when either is the input file
// itself (the run would destroy its own input); null when neither is.
const char* OutputClashWithInput(const char* inName, const char* outName,
                                 char companion[kFileNameSize]);

int DeriveFileNames(const char* input, const char* output, char inName[kFileNameSize],
                    char outName[kFileNameSize]);

// The worker threads a -j value asks for: the value, or every processor
// this process may run on (UsableProcessors) when it is below 1.
int ThreadsFor(int value);

// Copies the settings into the World's fields, the thread count resolved
// by ThreadsFor.
void ApplySettings(World& world, const RunSettings& settings);

// Warns on standard error when the value of option `letter` holds no number
// of its kind (a float when isFloat, else an integer): it then reads as 0.
void WarnBareValue(char letter, const char* value, bool isFloat);

// The leading decimal integer of text (optional sign, then digits; none
// give 0), clamped to the int range.
int ReadDecimalInt(const char* text);
// The leading decimal floating-point number of text, after any blanks
// (none gives 0; hexadecimal, "inf" and "nan" are no decimal number).
float ReadDecimalFloat(const char* text);
