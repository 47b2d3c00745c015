/*
 * Runs work on threads that live for one call: helpers are started, the calling thread takes part,
 * and all are joined before the return. ParallelFor shares out its indices through an atomic
 * counter, so which thread gets an index varies from run to run. The first exception its work
 * throws is kept and rethrown on the caller after the join.
 */
#include "workpool.h"

#include <system_error>
#include <thread>

#include "lixassert.h"

namespace {

// Indices handed to a ParallelFor thread at a time: few enough to balance
// uneven work, enough to keep the shared counter cold.
constexpr int PARALLEL_FOR_CHUNK = 16;

void JoinAll(std::vector<std::thread>& threads)
{
    for (std::thread& thread : threads)
        thread.join();
}

}  // namespace

void RunWithHelpers(int helpers, const std::function<void()>& helper,
                    const std::function<void()>& caller)
{
    std::vector<std::thread> threads;
    // ParallelFor passes -1 for a count of 0, which as an unsigned size would be enormous.
    threads.reserve(helpers > 0 ? helpers : 0);
    for (int t = 0; t < helpers; t++) {
        try {
            threads.emplace_back(helper);
        } catch (const std::system_error&) {
            LixFatal("RunWithHelpers: Unable to start thread %d of %d.\n", t + 2, helpers + 1);
        }
    }
    try {
        caller();
    } catch (...) {
        // Destroying a joinable std::thread ends the program, so the helpers must finish first.
        JoinAll(threads);
        throw;
    }
    JoinAll(threads);
}

void ParallelFor(int count, int threads, const std::function<void(int, int)>& work)
{
    std::atomic<int> next{0};
    std::atomic<int> started{0};
    std::atomic<bool> failed{false};
    std::exception_ptr failure;
    auto run = [&] {
        int thread = started.fetch_add(1);
        try {
            for (;;) {
                int begin = next.fetch_add(PARALLEL_FOR_CHUNK);
                if (begin >= count || failed.load())
                    return;
                int end = begin + PARALLEL_FOR_CHUNK < count ? begin + PARALLEL_FOR_CHUNK : count;
                for (int i = begin; i < end; i++)
                    work(i, thread);
            }
        } catch (...) {
            if (!failed.exchange(true))
                failure = std::current_exception();
        }
    };
    // 40 indices make 3 chunks, so at most 2 helpers start.
    int chunks = (count + PARALLEL_FOR_CHUNK - 1) / PARALLEL_FOR_CHUNK;
    int helpers = threads - 1 < chunks - 1 ? threads - 1 : chunks - 1;
    RunWithHelpers(helpers, run, run);
    if (failure)
        std::rethrow_exception(failure);
}
