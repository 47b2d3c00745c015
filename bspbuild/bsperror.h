// bspbuild's one failure form: a line on standard output naming the routine
// and the problem, then exit status 1; and its warnings.
#pragma once

#include <cstdarg>

// Prints the formatted message followed by a line end and exits with 1.
[[noreturn]] void BspFatal(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The same with the arguments as a list; levelgen's failures share the form.
[[noreturn]] void FatalLine(const char* format, va_list args);

// A fault the run carries on past: "bspbuild: warning: ", the formatted
// message and a line end on standard error, so standard output keeps only
// the run's own lines.
void BspWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));
