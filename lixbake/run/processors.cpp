#include "processors.h"

#include <dirent.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

std::string FirstLine(const std::string& path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// path and each folder above it, up to the root "/" (given as "").
std::vector<std::string> PathAndParents(std::string path)
{
    std::vector<std::string> all;
    while (!path.empty() && path.back() == '/')
        path.pop_back();
    for (;;) {
        all.push_back(path);
        size_t slash = path.rfind('/');
        if (slash == std::string::npos || path.empty())
            break;
        path.erase(slash);
    }
    return all;
}

// The processors the quota of the process's control groups grants; 0 for
// no quota.
int QuotaProcessors()
{
    std::ifstream groups("/proc/self/cgroup");
    std::string line;
    int least = 0;
    auto take = [&](int granted) {
        if (granted > 0 && (least == 0 || granted < least))
            least = granted;
    };
    while (std::getline(groups, line)) {
        // "id:controllers:path"
        size_t first = line.find(':'), second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos)
            continue;
        std::string controllers = line.substr(first + 1, second - first - 1);
        std::string path = line.substr(second + 1);
        if (controllers.empty()) {
            for (const char* root : {"/sys/fs/cgroup", "/sys/fs/cgroup/unified"})
                for (const std::string& group : PathAndParents(path)) {
                    std::istringstream max(FirstLine(root + group + "/cpu.max"));
                    std::string quota, period;
                    max >> quota >> period;
                    take(ProcessorsOfQuota(quota, period));
                }
            continue;
        }
        std::istringstream names(controllers);
        std::string name;
        bool cpu = false;
        while (std::getline(names, name, ','))
            cpu = cpu || name == "cpu";
        if (!cpu)
            continue;
        for (const char* root : {"/sys/fs/cgroup/cpu", "/sys/fs/cgroup/cpu,cpuacct"})
            for (const std::string& group : PathAndParents(path)) {
                std::string dir = root + group;
                take(ProcessorsOfQuota(
                    FirstLine(dir + "/cpu.cfs_quota_us"), FirstLine(dir + "/cpu.cfs_period_us")));
            }
    }
    return least;
}

// The threads of the processes of this user, from /proc; -1 when they
// cannot be counted.
long UserThreads()
{
    DIR* proc = opendir("/proc");
    if (!proc)
        return -1;
    const uid_t user = getuid();
    long threads = 0;
    while (dirent* entry = readdir(proc)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
            continue;
        std::string dir = std::string("/proc/") + entry->d_name;
        struct stat info;
        if (stat(dir.c_str(), &info) != 0 || info.st_uid != user)
            continue;
        std::ifstream status(dir + "/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("Threads:", 0) == 0) {
                threads += std::atol(line.c_str() + 8);
                break;
            }
    }
    closedir(proc);
    return threads;
}

// The threads running on the whole system, from /proc/loadavg's
// "running/total" field; -1 when it cannot be read.
long SystemThreads()
{
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen, entities;
    if (!(in >> one >> five >> fifteen >> entities))
        return -1;
    size_t slash = entities.find('/');
    if (slash == std::string::npos)
        return -1;
    char* end = nullptr;
    long total = std::strtol(entities.c_str() + slash + 1, &end, 10);
    return *end == '\0' && total >= 0 ? total : -1;
}

} // namespace

int ProcessorsOfQuota(const std::string& quota, const std::string& period)
{
    char* end = nullptr;
    long long q = std::strtoll(quota.c_str(), &end, 10);
    if (quota.empty() || *end != '\0' || q <= 0)
        return 0;
    long long p = std::strtoll(period.c_str(), &end, 10);
    if (period.empty() || *end != '\0' || p <= 0)
        return 0;
    return static_cast<int>(std::clamp<long long>((q + p - 1) / p, 1, 1 << 20));
}

int UsableProcessors()
{
    int usable = 0;
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        usable = CPU_COUNT(&set);
    if (usable < 1) {
        long online = sysconf(_SC_NPROCESSORS_ONLN);
        usable = online >= 1 ? static_cast<int>(std::min<long>(online, 1 << 20)) : 1;
    }
    int quota = QuotaProcessors();
    return quota > 0 ? std::min(usable, quota) : usable;
}

int MostWorkerThreads()
{
    int most = kMaxWorkerThreads;
    rlimit limit;
    if (getrlimit(RLIMIT_NPROC, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        // The user runs no more threads than the whole system: when even
        // that many leave room for the most a run takes, counting the
        // user's own (a file per process) would not change the answer.
        long system = SystemThreads();
        if (system >= 0 && static_cast<long>(limit.rlim_cur) - system + 1 >= most)
            return most;
        long running = UserThreads();
        if (running >= 0) {
            // The calling thread is among those running; each helper is one more.
            long room = static_cast<long>(limit.rlim_cur) - running + 1;
            most = static_cast<int>(std::clamp<long>(room, 1, most));
        }
    }
    return most;
}
