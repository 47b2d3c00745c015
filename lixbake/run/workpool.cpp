#include "workpool.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <system_error>
#include <thread>

#include "lixassert.h"

namespace {

// The memory one page-table page maps.
constexpr size_t SPAN_BYTES = size_t(2) << 20;

// Indices handed to a ParallelFor thread at a time: many enough that
// neighbouring indices, which often read the same data, run on one thread
// and the shared counter stays cold. Shorter loops hand out fewer at a
// time, so that each thread still gets TURNS_PER_THREAD turns to balance
// uneven work.
constexpr int PARALLEL_FOR_CHUNK = 256;
constexpr int TURNS_PER_THREAD = 16;

int ChunkSize(int count, int threads)
{
    int turns = threads * TURNS_PER_THREAD;
    int chunk = turns > 0 ? count / turns : PARALLEL_FOR_CHUNK;
    return chunk < 1 ? 1 : (chunk > PARALLEL_FOR_CHUNK ? PARALLEL_FOR_CHUNK : chunk);
}

void JoinAll(std::vector<std::thread>& threads)
{
    for (std::thread& thread : threads)
        thread.join();
}

[[noreturn]] void ThreadStartFailed(int started, int helpers)
{
    LixFatal("RunWithHelpers: Unable to start thread %d of %d.\n", started + 2, helpers + 1);
}

// Waking a sleeping thread takes the waker and the woken a long while, and
// parallel steps often follow one another closely: a thread about to sleep
// first watches value for a short while. Returns true when it changed.
constexpr auto SPIN_BEFORE_SLEEP = std::chrono::microseconds(400);

template <typename T>
bool SpinWhileEqual(const std::atomic<T>& value, T old)
{
    auto until = std::chrono::steady_clock::now() + SPIN_BEFORE_SLEEP;
    for (int i = 0;; i++) {
        if (value.load(std::memory_order_acquire) != old)
            return true;
        if ((i & 63) == 63 && std::chrono::steady_clock::now() >= until)
            return false;
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
}

// Helper threads started once and parked between runs: a run wakes as many
// as it needs, which costs far less than starting threads for every one of
// the many short parallel steps. One run uses the pool at a time; another
// run meanwhile (from a helper, or from a second thread) starts threads of
// its own.
class HelperPool {
public:
    // Runs helper on helpers parked threads; false when the pool is in use.
    bool Start(int helpers, const std::function<void()>& helper)
    {
        if (busy_.exchange(true, std::memory_order_acquire))
            return false;
        while (static_cast<int>(workers_.size()) < helpers) {
            auto worker = std::make_unique<Worker>();
            try {
                std::thread(&HelperPool::Park, this, worker.get()).detach();
            } catch (const std::system_error&) {
                ThreadStartFailed(static_cast<int>(workers_.size()), helpers);
            }
            workers_.push_back(std::move(worker));
        }
        running_.store(helpers);
        for (int i = 0; i < helpers; i++) {
            Worker& worker = *workers_[i];
            worker.Job = &helper;
            worker.Generation.fetch_add(1, std::memory_order_release);
            worker.Generation.notify_one();
        }
        return true;
    }

    // Waits for the helpers of the run Start began and frees the pool.
    void Finish()
    {
        for (int left = running_.load(std::memory_order_acquire); left > 0;
             left = running_.load(std::memory_order_acquire))
            if (!SpinWhileEqual(running_, left))
                break;
        for (int left = running_.load(std::memory_order_acquire); left > 0;
             left = running_.load(std::memory_order_acquire))
            running_.wait(left, std::memory_order_acquire);
        busy_.store(false, std::memory_order_release);
    }

private:
    struct Worker {
        std::atomic<unsigned> Generation{0}; // one more for every job given
        const std::function<void()>* Job = nullptr;
    };

    // A worker's life: wait for a job, run it, report it done. A job that
    // throws ends the program, as it would on a thread of its own.
    void Park(Worker* worker)
    {
        unsigned seen = 0;
        for (;;) {
            SpinWhileEqual(worker->Generation, seen);
            worker->Generation.wait(seen, std::memory_order_acquire);
            seen = worker->Generation.load(std::memory_order_acquire);
            (*worker->Job)();
            if (running_.fetch_sub(1, std::memory_order_acq_rel) == 1)
                running_.notify_all();
        }
    }

    std::atomic<bool> busy_{false};
    std::vector<std::unique_ptr<Worker>> workers_;
    std::atomic<int> running_{0};
};

// The process's pool. Its threads stay parked until the process ends, so it
// is never destroyed.
HelperPool& ThePool()
{
    static HelperPool* pool = new HelperPool;
    return *pool;
}

// RunWithHelpers on threads started for this run alone.
void RunWithOwnThreads(int helpers, const std::function<void()>& helper,
                       const std::function<void()>& caller)
{
    std::vector<std::thread> threads;
    threads.reserve(helpers);
    for (int t = 0; t < helpers; t++) {
        try {
            threads.emplace_back(helper);
        } catch (const std::system_error&) {
            ThreadStartFailed(t, helpers);
        }
    }
    try {
        caller();
    } catch (...) {
        JoinAll(threads);
        throw;
    }
    JoinAll(threads);
}

} // namespace

void RunWithHelpers(int helpers, const std::function<void()>& helper,
                    const std::function<void()>& caller)
{
    if (helpers <= 0) {
        caller();
        return;
    }
    HelperPool& pool = ThePool();
    if (!pool.Start(helpers, helper)) {
        RunWithOwnThreads(helpers, helper, caller);
        return;
    }
    try {
        caller();
    } catch (...) {
        pool.Finish();
        throw;
    }
    pool.Finish();
}

void ParallelFor(int count, int threads, const std::function<void(int, int)>& work)
{
    const int chunk = ChunkSize(count, threads);
    std::atomic<int> next{0};
    std::atomic<int> started{0};
    std::atomic<bool> failed{false};
    std::exception_ptr failure;
    auto run = [&] {
        int thread = started.fetch_add(1);
        try {
            for (;;) {
                int begin = next.fetch_add(chunk);
                if (begin >= count || failed.load())
                    return;
                int end = begin + chunk < count ? begin + chunk : count;
                for (int i = begin; i < end; i++)
                    work(i, thread);
            }
        } catch (...) {
            if (!failed.exchange(true))
                failure = std::current_exception();
        }
    };
    int chunks = (count + chunk - 1) / chunk;
    int helpers = threads - 1 < chunks - 1 ? threads - 1 : chunks - 1;
    RunWithHelpers(helpers, run, run);
    if (failure)
        std::rethrow_exception(failure);
}

namespace workpool_detail {

int InOrderRun(int left, int threads)
{
    // Full runs while every thread still has that many of them left to
    // take, shorter ones after, down to one index.
    int run = left / (threads * IN_ORDER_RUN);
    return run < 1 ? 1 : (run > IN_ORDER_RUN ? IN_ORDER_RUN : run);
}

void TouchPages(char* bytes, size_t size, int threads)
{
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    // Arrays below this are faulted in faster than threads are woken.
    constexpr size_t MIN_PAGES = 256;
    if (threads <= 1 || size / page < MIN_PAGES)
        return;
    // Each thread takes whole spans of one page-table page, so that no two
    // threads fault pages under the same page-table lock.
    const uintptr_t start = reinterpret_cast<uintptr_t>(bytes);
    const uintptr_t first = start & ~uintptr_t(SPAN_BYTES - 1);
    const int spans = static_cast<int>((start + size - first + SPAN_BYTES - 1) / SPAN_BYTES);
    ParallelFor(spans, threads, [&](int s, int) {
        uintptr_t lo = std::max(start, first + uintptr_t(s) * SPAN_BYTES);
        uintptr_t hi = std::min(start + size, first + uintptr_t(s + 1) * SPAN_BYTES);
        lo = (lo + page - 1) & ~uintptr_t(page - 1);
        for (uintptr_t at = lo; at < hi; at += page)
            *reinterpret_cast<volatile char*>(at) = 0;
    });
}

} // namespace workpool_detail
