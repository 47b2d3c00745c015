// The work pool: results taken in index order whatever the thread count,
// the window bound on results in flight, exceptions handed over in order,
// and ParallelFor visiting every index once.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "workpool.h"

namespace {

// Work of uneven length, so that later indices often finish first.
long long Busy(int i)
{
    long long sum = 0;
    // The loop runs 0 to 12000 steps depending on i: multiples of 7 do none at all, while i = 6
    // does 12000, so index 7 can be ready well before index 6.
    for (int k = 0; k < (i % 7) * 2000; k++)
        sum += k ^ i;
    return sum;
}

// Carries the index next to the value, so the take side can check that the result it is handed
// belongs to the index it is told.
struct Made {
    int index;
    long long value;
};

// The window of 8 per thread grows with the pool, up to 128 results for 16 threads, and the order
// must hold for each size.
TEST(RunInOrder, TakesEveryIndexInOrderForEveryThreadCount)
{
    // Enough indices that helpers take whole runs of them, then shorter.
    const int count = 5000;
    for (int threads : {1, 2, 4, 16}) {
        std::vector<int> taken;
        std::vector<long long> values;
        RunInOrder<Made>(
            count, WorkerContext(threads), 8 * threads,
            [](int i) {
                return Made{i, Busy(i)};
            },
            [&](int i, Made& made) {
                EXPECT_EQ(made.index, i);
                // No lock is needed around these vectors, because the takes run on the calling
                // thread.
                taken.push_back(i);
                values.push_back(made.value);
            });
        ASSERT_EQ(taken.size(), size_t(count)) << threads;
        // Recomputing Busy here also catches a result that was overwritten or swapped between its
        // make and its take.
        for (int i = 0; i < count; i++) {
            EXPECT_EQ(taken[i], i);
            EXPECT_EQ(values[i], Busy(i));
        }
    }
}

// A result counts as in flight from the start of its make until its take, so the counter goes up
// in one callback and down in the other. A window of 1 lets a single index exist at a time, even
// with 8 workers.
TEST(RunInOrder, NoMoreThanTheWindowIsInFlight)
{
    for (int window : {1, 3, 32}) {
        std::atomic<int> inFlight{0};
        std::atomic<int> most{0};
        RunInOrder<int>(
            400, WorkerContext(8), window,
            [&](int i) {
                int now = ++inFlight;
                // Raises the maximum without a lock. A failed exchange reloads seen with the
                // current value, so the loop ends once this thread has stored now or another
                // thread has stored something at least as large.
                for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);)
                    ;
                Busy(i);
                return i;
            },
            [&](int, int&) { --inFlight; });
        EXPECT_LE(most.load(), window);
        EXPECT_GE(most.load(), 1);
    }
}

// The window of 10 is larger than the 3 indices, yet a single thread still has to take each result
// before making the next. The steps vector is unlocked and relies on both callbacks running on the
// caller.
TEST(RunInOrder, OneThreadMakesAndTakesOnTheCallingThreadInTurn)
{
    std::vector<std::string> steps;
    const std::thread::id caller = std::this_thread::get_id();
    RunInOrder<int>(
        3, WorkerContext(1), 10,
        [&](int i) {
            EXPECT_EQ(std::this_thread::get_id(), caller);
            steps.push_back("make" + std::to_string(i));
            return i;
        },
        [&](int i, int&) { steps.push_back("take" + std::to_string(i)); });
    EXPECT_EQ(
        steps, (std::vector<std::string>{"make0", "take0", "make1", "take1", "make2", "take2"}));
}

TEST(RunInOrder, TakesHappenOnTheCallingThread)
{
    const std::thread::id caller = std::this_thread::get_id();
    // A plain int is enough while the takes stay on one thread; the atomic counters in the other
    // tests are there for the makes.
    int takes = 0;
    RunInOrder<int>(
        200, WorkerContext(8), 4, [](int i) { return int(Busy(i) & 1); },
        [&](int, int&) {
            EXPECT_EQ(std::this_thread::get_id(), caller);
            takes++;
        });
    EXPECT_EQ(takes, 200);
}

// Indices after 57 may already have been made when it fails, but they must not be taken. The takes
// therefore end at 56, which gives 57 entries counting index 0, on one thread and on four.
TEST(RunInOrder, AMakeFailureIsThrownInItsTurn)
{
    for (int threads : {1, 4}) {
        std::vector<int> taken;
        EXPECT_THROW(RunInOrder<int>(
                         300, WorkerContext(threads), 16,
                         [](int i) {
                             if (i == 57)
                                 throw std::runtime_error("face 57");
                             return i;
                         },
                         [&](int i, int&) { taken.push_back(i); }),
                     std::runtime_error);
        ASSERT_EQ(taken.size(), 57u) << threads;
        EXPECT_EQ(taken.back(), 56);
    }
}

// While the take of index 10 runs, that index still fills a place in the window of 4. Indices 10
// to 13 are then the furthest that can have been started, which makes at most 14 makes out of
// 100000.
TEST(RunInOrder, ATakeFailureStopsTheHelpers)
{
    std::atomic<int> made{0};
    EXPECT_THROW(RunInOrder<int>(
                     100000, WorkerContext(8), 4,
                     [&](int i) {
                         made++;
                         return i;
                     },
                     [](int i, int&) {
                         if (i == 10)
                             throw std::runtime_error("stop");
                     }),
                 std::runtime_error);
    // Only indices inside the window after the failing one were made.
    EXPECT_LE(made.load(), 10 + 4);
}

TEST(RunInOrder, NothingToDo)
{
    int calls = 0;
    // The comma expression counts the call and still returns i as the result; with a count of 0
    // neither callback may run.
    RunInOrder<int>(
        0, WorkerContext(4), 4, [&](int i) { return calls++, i; }, [&](int, int&) { calls++; });
    EXPECT_EQ(calls, 0);
}

TEST(ParallelFor, VisitsEveryIndexOnce)
{
    // With 16 threads, the counts 15, 16 and 17 give one index fewer than the threads, exactly as
    // many, and one more.
    for (int count : {0, 1, 15, 16, 17, 1000}) {
        for (int threads : {1, 3, 16}) {
            std::vector<std::atomic<int>> visits(count);
            std::vector<std::thread::id> owner(threads);
            std::mutex mutex;
            ParallelFor(count, WorkerContext(threads), [&](int i, int thread) {
                visits[i]++;
                // A failed ASSERT returns from this callback only, which is enough to keep a bad
                // thread number from indexing owner below.
                ASSERT_GE(thread, 0);
                ASSERT_LT(thread, threads);
                // A thread number belongs to one thread: its scratch is its own.
                std::lock_guard<std::mutex> lock(mutex);
                // A default thread id marks a number nobody has used yet; its first user claims
                // it, and later calls with that number must come from the same thread.
                if (owner[thread] == std::thread::id())
                    owner[thread] = std::this_thread::get_id();
                EXPECT_EQ(owner[thread], std::this_thread::get_id());
            });
            for (int i = 0; i < count; i++)
                EXPECT_EQ(visits[i].load(), 1) << count << " " << threads << " " << i;
        }
    }
}

// Only the upper limit is checked, since a few quick threads may finish all 1024 indices before
// the others get one.
TEST(ParallelFor, UsesNoMoreThreadsThanAskedFor)
{
    std::mutex mutex;
    std::vector<std::thread::id> seen;
    ParallelFor(64 * 16, WorkerContext(4), [&](int i, int) {
        Busy(i + 5);
        std::lock_guard<std::mutex> lock(mutex);
        if (std::find(seen.begin(), seen.end(), std::this_thread::get_id()) == seen.end())
            seen.push_back(std::this_thread::get_id());
    });
    EXPECT_LE(seen.size(), 4u);
}

// A context far larger than any run may ask for: the sharing out neither
// overflows nor starts a thread for more than the indices there are, and
// a context limited with AtMost keeps to its count.
TEST(ParallelFor, AHugeContextStartsThreadsOnlyForItsIndices)
{
    const WorkerContext huge(134217728);
    for (int count : {1, 10, 1000}) {
        std::mutex mutex;
        std::vector<int> visits(count, 0);
        std::vector<int> threads;
        ParallelFor(count, huge, [&](int i, int thread) {
            std::lock_guard<std::mutex> lock(mutex);
            visits[i]++;
            if (std::find(threads.begin(), threads.end(), thread) == threads.end())
                threads.push_back(thread);
        });
        // Counting the entries equal to 1 fails both for an index that was skipped and for one
        // visited twice.
        EXPECT_EQ(std::count(visits.begin(), visits.end(), 1), count) << count;
        EXPECT_LE(int(threads.size()), count) << count;
    }
    // AtMost lowers a count but does not raise it, so 4 limited to 9 stays 4. Limits and counts
    // below 1 become 1, which leaves the calling thread to do the work.
    EXPECT_EQ(huge.AtMost(3).Count(), 3);
    EXPECT_EQ(huge.AtMost(0).Count(), 1);
    EXPECT_EQ(WorkerContext(4).AtMost(9).Count(), 4);
    EXPECT_EQ(WorkerContext(-5).Count(), 1);
}

// With one thread there are no helpers to pass the exception across, and the caller must see the
// same error either way.
TEST(ParallelFor, AFailureIsThrownOnTheCallingThread)
{
    for (int threads : {1, 4}) {
        std::atomic<int> visited{0};
        EXPECT_THROW(ParallelFor(10000, WorkerContext(threads),
                                 [&](int i, int) {
                                     visited++;
                                     if (i == 100)
                                         throw std::runtime_error("index 100");
                                 }),
                     std::runtime_error);
        // The indices already handed out finish; no others are started.
        EXPECT_LT(visited.load(), 10000) << threads;
    }
}

// The thread ids that ran helper in one RunWithHelpers call.
std::vector<std::thread::id> HelperThreads(const WorkerContext& workers, int helpers)
{
    std::mutex mutex;
    std::vector<std::thread::id> ids;
    // The caller's own part is empty, so the list holds just the threads that ran the helper.
    workers.RunWithHelpers(
        helpers,
        [&] {
            std::lock_guard<std::mutex> lock(mutex);
            ids.push_back(std::this_thread::get_id());
        },
        [] {});
    // Sorted ids let two runs be compared directly, whatever order the helpers started in;
    // adjacent_find and includes below depend on this too.
    std::sort(ids.begin(), ids.end());
    return ids;
}

TEST(RunWithHelpers, RunsEachHelperOnceOnThreadsKeptForLaterRuns)
{
    // The runs use 6 and then 9 helpers, both below the context's count of 10. The first 6 ids
    // must be distinct, must not include the caller, and must turn up again in both later runs.
    WorkerContext workers(10);
    std::vector<std::thread::id> first = HelperThreads(workers, 6);
    ASSERT_EQ(first.size(), 6u);
    EXPECT_EQ(std::adjacent_find(first.begin(), first.end()), first.end());
    EXPECT_EQ(std::count(first.begin(), first.end(), std::this_thread::get_id()), 0);
    EXPECT_EQ(HelperThreads(workers, 6), first);
    // A run needing more threads keeps the ones it had and adds others.
    std::vector<std::thread::id> more = HelperThreads(workers, 9);
    ASSERT_EQ(more.size(), 9u);
    EXPECT_TRUE(std::includes(more.begin(), more.end(), first.begin(), first.end()));
}

// The three helpers and the caller each start a ParallelFor on the same context while the outer
// run still occupies it. All four inner loops must finish without waiting for threads that are
// themselves waiting: 4 times 200 visits.
TEST(RunWithHelpers, RunsInsideARunOnBothSidesComplete)
{
    std::atomic<int> visits{0};
    WorkerContext workers(4);
    auto inner = [&] { ParallelFor(200, workers, [&](int, int) { visits++; }); };
    workers.RunWithHelpers(3, inner, inner);
    EXPECT_EQ(visits.load(), 4 * 200);
}

// The helpers hold references to locals of this test, so RunWithHelpers may not let the caller's
// exception out before they finish. Seeing all 5 done right after the throw shows that it waited.
TEST(RunWithHelpers, ACallerFailureWaitsForTheHelpersAndPassesOn)
{
    std::atomic<int> helpersDone{0};
    WorkerContext workers(6);
    EXPECT_THROW(workers.RunWithHelpers(
                     5,
                     [&] {
                         Busy(6);
                         helpersDone++;
                     },
                     [] { throw std::runtime_error("caller"); }),
                 std::runtime_error);
    EXPECT_EQ(helpersDone.load(), 5);
    // The pool is free again afterwards.
    EXPECT_EQ(HelperThreads(workers, 5).size(), 5u);
}

} // namespace
