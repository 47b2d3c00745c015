// Option values that are whole numbers in a range, shared by bspbuild and
// levelgen.
#pragma once

// The value text gives option of program, from lowest to highest; anything
// else (no digits, a sign or text after them, out of range) ends the run
// with "<program>: <option> needs a whole number from <lowest> to
// <highest>, not "<text>"." and exit status 1.
int WholeNumberOption(const char* program, const char* option, const char* text, int lowest,
                      int highest);
