// Wall-clock marks between the phases of a run, for profiling builds: with
// LIXBAKE_PHASE_TIMES defined (cmake -DLIXBAKE_PHASE_TIMES=ON) each mark
// prints to stderr the seconds since the previous one, of wall time and of
// the process's user and system time on all its threads (their sum over
// the wall time is how many threads the phase kept busy); otherwise a mark
// compiles to nothing and the output is unchanged.
#pragma once

#ifdef LIXBAKE_PHASE_TIMES
#include <sys/resource.h>

#include <chrono>
#include <cstdio>

struct PhaseClock {
    double wall = 0, user = 0, system = 0;
};

inline PhaseClock PhaseClockNow()
{
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return {
        std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(),
        seconds(usage.ru_utime), seconds(usage.ru_stime)};
}

inline void PhaseMark(const char* phase)
{
    static PhaseClock last = PhaseClockNow();
    PhaseClock now = PhaseClockNow();
    std::fprintf(stderr, "%-24s %7.3f s  user %7.3f s  system %7.3f s\n", phase,
                 now.wall - last.wall, now.user - last.user, now.system - last.system);
    last = now;
}
#else
inline void PhaseMark(const char*) {}
#endif
