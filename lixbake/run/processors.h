// How many threads a run may use: the processors this process may run on,
// and the most threads the system would let it start.
#pragma once

#include <string>

// Most worker threads a run takes, whatever the system would allow.
constexpr int kMaxWorkerThreads = 4096;

// The processors this process may run on, at least 1: those of its
// affinity mask, fewer where a CPU quota of its control group (cgroup v2
// cpu.max, cgroup v1 cpu.cfs_quota_us over cpu.cfs_period_us, on its own
// group or one above) grants less time than that.
int UsableProcessors();

// The processors a quota grants (rounded up, at least 1): quota and period
// as a cgroup writes them, the quota "max" or -1 for none; 0 when there is
// no quota or the text is not one.
int ProcessorsOfQuota(const std::string& quota, const std::string& period);

// The most worker threads a run may ask for: kMaxWorkerThreads, or fewer
// when the process limit (RLIMIT_NPROC, less the threads the user already
// runs) would stop the helpers from starting.
int MostWorkerThreads();
