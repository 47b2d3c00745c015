// bspbuild's one failure form: a line on standard output naming the routine
// and the problem, then exit status 1.
#pragma once

// Prints the formatted message followed by a line end and exits with 1.
[[noreturn]] void BspFatal(const char* format, ...) __attribute__((format(printf, 1, 2)));
