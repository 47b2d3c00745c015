// lixbake's two failure forms: a fatal message (one line on standard output,
// exit status 1) and the consistency check, which stays in release builds;
// and the notice on standard error that names a fault of the input where
// the run carries on, or before a check that the input can fail.
#pragma once

// Prints the formatted message as given (it carries its own line end) on
// standard output and ends the program with exit status 1.
[[noreturn]] void LixFatal(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Prints the formatted notice (it carries its own line end) on standard
// error: standard output stays exactly what the run prints without it.
void LixNotice(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Prints "Assertion failed: <expression>, file <unit>, line <line>" on
// standard output and aborts.
[[noreturn]] void LixAssertFailed(const char* expression, const char* unit, int line);

// Checks of the compiler proper and of the geometry helpers; they name the
// unit the check belongs to. Never compiled out: a failed check is behaviour.
#define LIX_ASSERT(expr) ((expr) ? (void)0 : LixAssertFailed(#expr, "lixbake", __LINE__))
#define GEOM_ASSERT(expr) ((expr) ? (void)0 : LixAssertFailed(#expr, "geomhelp", __LINE__))
