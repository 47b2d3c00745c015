// The command line of stash: options, help text and the pack title.
#pragma once
#include <string>
#include <vector>

constexpr int HELP_ALL_LINES = 17;
constexpr int HELP_SHORT_LINES = 4; // printed when no argument is given

// Index of the first argument from 1 on that is '-' or '/' followed by
// exactly `letter`; 0 when there is none.
int FindOption(const std::vector<std::string>& args, char letter);

// Prints the first `lines` lines of the help text.
void PrintHelp(int lines);

// "Pack File", or every argument after -t joined by single spaces.
std::string TitleFromArguments(const std::vector<std::string>& args);

// The argument after -o, or "*.*" when -o is missing or last.
std::string MaskFromArguments(const std::vector<std::string>& args);
