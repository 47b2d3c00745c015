// The table library's one way of failing. Every fault of the library is
// raised here as a TR_Failure; the programs' forms of an operation end the
// process with it (its message on standard output, then its status), and
// the TR_Try forms hand it to their caller instead.
#pragma once

#include <cstdarg>
#include <new>
#include <string>

#include "tablelib.h"

// The text printf would print for format and arguments.
std::string TR_FormatMessage(const char* format, va_list arguments);

// Raises a failure with the formatted message (which carries its own line
// end) and the status the programs exit with.
[[noreturn]] void TR_Fail(int status, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// Prints the failure's message on standard output and ends the process
// with its status: the form every program of the suite fails in.
[[noreturn]] void TR_ExitWith(const TR_Failure& failure);

// work(), ending the process on any failure it raises.
template <typename Work>
auto TR_ExitOnFailure(Work&& work) -> decltype(work())
{
    try {
        return work();
    } catch (const TR_Failure& failure) {
        TR_ExitWith(failure);
    }
}

// Memory that ran out in a standard container, as the library reports it.
TR_Failure TR_OutOfMemory();

// work(); false with *failure set (when not null) on any failure it raises.
template <typename Work>
bool TR_ReportFailure(Work&& work, TR_Failure* failure)
{
    try {
        work();
        return true;
    } catch (const TR_Failure& raised) {
        if (failure != nullptr)
            *failure = raised;
    } catch (const std::bad_alloc&) {
        if (failure != nullptr)
            *failure = TR_OutOfMemory();
    }
    return false;
}
