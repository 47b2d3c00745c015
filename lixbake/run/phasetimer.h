// Wall-clock marks between the phases of a run, for profiling builds: with
// LIXBAKE_PHASE_TIMES defined (cmake -DLIXBAKE_PHASE_TIMES=ON) each mark
// prints to stderr the seconds since the previous one; otherwise a mark
// compiles to nothing and the output is unchanged.
#pragma once

#ifdef LIXBAKE_PHASE_TIMES
#include <chrono>
#include <cstdio>

inline void PhaseMark(const char* phase)
{
    using Clock = std::chrono::steady_clock;
    static Clock::time_point last = Clock::now();
    Clock::time_point now = Clock::now();
    std::fprintf(
        stderr, "%-24s %7.3f s\n", phase, std::chrono::duration<double>(now - last).count());
    last = now;
}
#else
inline void PhaseMark(const char*) {}
#endif
