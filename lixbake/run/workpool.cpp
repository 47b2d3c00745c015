#include "workpool.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <system_error>
#include <thread>

#include "lixassert.h"

namespace {

// The memory one page-table page maps.
constexpr size_t kSpanBytes = size_t(2) << 20;

// Indices handed to a ParallelFor thread at a time: many enough that
// neighbouring indices, which often read the same data, run on one thread
// and the shared counter stays cold. Shorter loops hand out fewer at a
// time, so that each thread still gets kTurnsPerThread turns to balance
// uneven work.
constexpr int kParallelForChunk = 256;
constexpr int kTurnsPerThread = 16;

int ChunkSize(int count, int threads)
{
    long long turns = static_cast<long long>(threads) * kTurnsPerThread;
    long long chunk = turns > 0 ? count / turns : kParallelForChunk;
    return static_cast<int>(std::clamp<long long>(chunk, 1, kParallelForChunk));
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

// Helper threads started as runs first need them and parked asleep between
// runs: a run wakes as many as it needs, which costs far less than starting
// threads for every one of the many short parallel steps. One run uses the
// pool at a time. Each helper sleeps on a lock of its own, so that the
// helpers woken for a run do not queue for one lock as they wake; the last
// to finish wakes the starting thread only when it sleeps (each side writes
// its own word, Running or Waiting, before it reads the other's).
class HelperPool {
public:
    HelperPool() = default;
    HelperPool(const HelperPool&) = delete;
    HelperPool& operator=(const HelperPool&) = delete;

    ~HelperPool()
    {
        for (auto& worker : workers_) {
            {
                std::lock_guard<std::mutex> lock(worker->Mutex);
                worker->Quit = true;
            }
            worker->Wake.notify_one();
        }
        for (auto& worker : workers_)
            worker->Thread.join();
    }

    // Runs helper on helpers parked threads; false when the pool is in use.
    bool Start(int helpers, const std::function<void()>& helper)
    {
        if (busy_.exchange(true))
            return false;
        while (static_cast<int>(workers_.size()) < helpers) {
            auto worker = std::make_unique<Worker>();
            try {
                worker->Thread = std::thread(&HelperPool::Park, this, worker.get());
            } catch (const std::system_error&) {
                ThreadStartFailed(static_cast<int>(workers_.size()), helpers);
            }
            workers_.push_back(std::move(worker));
        }
        running_.store(helpers);
        for (int i = 0; i < helpers; i++) {
            Worker& worker = *workers_[i];
            {
                std::lock_guard<std::mutex> lock(worker.Mutex);
                worker.Job = &helper;
                worker.Generation++;
            }
            worker.Wake.notify_one();
        }
        return true;
    }

    // Waits for the helpers of the run Start began and frees the pool.
    void Finish()
    {
        if (running_.load() != 0) {
            std::unique_lock<std::mutex> lock(doneMutex_);
            waiting_.store(true);
            done_.wait(lock, [&] { return running_.load() == 0; });
            waiting_.store(false);
        }
        busy_.store(false);
    }

private:
    struct Worker {
        std::thread Thread;
        std::mutex Mutex;
        std::condition_variable Wake;
        unsigned Generation = 0; // one more for every job given, under Mutex
        bool Quit = false;       // under Mutex
        const std::function<void()>* Job = nullptr;
    };

    // A worker's life: sleep until a job comes, run it, report it done. A
    // job that throws ends the program, as it would on a thread of its own.
    void Park(Worker* worker)
    {
        unsigned seen = 0;
        for (;;) {
            const std::function<void()>* job;
            {
                std::unique_lock<std::mutex> lock(worker->Mutex);
                worker->Wake.wait(lock, [&] { return worker->Quit || worker->Generation != seen; });
                if (worker->Quit)
                    return;
                seen = worker->Generation;
                job = worker->Job;
            }
            (*job)();
            if (running_.fetch_sub(1) == 1 && waiting_.load()) {
                std::lock_guard<std::mutex> lock(doneMutex_);
                done_.notify_all();
            }
        }
    }

    std::atomic<bool> busy_{false};
    std::atomic<int> running_{0};      // helpers of the present run not yet done
    std::atomic<bool> waiting_{false}; // the starting thread sleeps in Finish, set under doneMutex_
    std::mutex doneMutex_;
    std::condition_variable done_;
    std::vector<std::unique_ptr<Worker>> workers_; // grown only by the run holding busy_
};

WorkerContext::WorkerContext(int threads)
    : pool_(threads > 1 ? std::make_shared<HelperPool>() : nullptr),
      count_(threads > 1 ? threads : 1)
{}

WorkerContext WorkerContext::AtMost(int threads) const
{
    WorkerContext limited = *this;
    limited.count_ = std::clamp(threads, 1, count_);
    return limited;
}

void WorkerContext::RunWithHelpers(int helpers, const std::function<void()>& helper,
                                   const std::function<void()>& caller) const
{
    helpers = std::min(helpers, count_ - 1);
    if (helpers <= 0) {
        caller();
        return;
    }
    if (!pool_->Start(helpers, helper)) {
        RunWithOwnThreads(helpers, helper, caller);
        return;
    }
    try {
        caller();
    } catch (...) {
        pool_->Finish();
        throw;
    }
    pool_->Finish();
}

void ParallelFor(int count, const WorkerContext& workers, const std::function<void(int, int)>& work)
{
    const int chunk = ChunkSize(count, workers.Count());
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
                int end = begin < count - chunk ? begin + chunk : count;
                for (int i = begin; i < end; i++)
                    work(i, thread);
            }
        } catch (...) {
            if (!failed.exchange(true))
                failure = std::current_exception();
        }
    };
    int chunks = count / chunk + (count % chunk != 0);
    int helpers = std::min(workers.Count() - 1, chunks - 1);
    workers.RunWithHelpers(helpers, run, run);
    if (failure)
        std::rethrow_exception(failure);
}

namespace workpool_detail {

int InOrderRun(int left, int threads)
{
    // Full runs while every thread still has that many of them left to
    // take, shorter ones after, down to one index.
    long long run = left / (static_cast<long long>(threads) * kInOrderRun);
    return static_cast<int>(std::clamp<long long>(run, 1, kInOrderRun));
}

} // namespace workpool_detail

void PopulatePages(void* bytes, size_t size, const WorkerContext& workers)
{
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    // Arrays below this are populated faster than threads are woken.
    constexpr size_t kMinPages = 256;
    if (workers.Count() <= 1 || size / page < kMinPages)
        return;
    // Each thread takes whole spans of one page-table page, so that no two
    // threads fault pages under the same page-table lock. The kernel fills
    // the pages in place; what they hold does not change.
    const uintptr_t start = reinterpret_cast<uintptr_t>(bytes);
    const uintptr_t first = start & ~uintptr_t(kSpanBytes - 1);
    const int spans = static_cast<int>((start + size - first + kSpanBytes - 1) / kSpanBytes);
    ParallelFor(spans, workers, [&](int s, int) {
        uintptr_t lo = std::max(start, first + uintptr_t(s) * kSpanBytes);
        uintptr_t hi = std::min(start + size, first + uintptr_t(s + 1) * kSpanBytes);
        lo &= ~uintptr_t(page - 1);
        if (hi > lo)
            madvise(reinterpret_cast<void*>(lo), hi - lo, MADV_POPULATE_WRITE);
    });
}
