// Running independent pieces of work on the threads of a run without
// letting the thread count change any result: RunInOrder makes results in
// any order and takes them on the calling thread in index order;
// ParallelFor runs work that writes only to its own index. The calling
// thread is always one of the threads, so a count of 1 runs everything on
// it, in index order.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

class HelperPool;

// The threads of a run: how many of them a step may use, and the helper
// threads that run its work, parked asleep between steps. A run makes one
// from its settings and hands it to every phase; copies share the helpers,
// which end with the last copy. A default context runs everything on the
// calling thread.
class WorkerContext {
public:
    WorkerContext() = default;
    // threads threads (at least one), the calling thread among them; the
    // helpers are started as steps first need them.
    explicit WorkerContext(int threads);

    int Count() const { return count_; }
    // The same helpers, with at most threads of them used.
    WorkerContext AtMost(int threads) const;

    // Runs helper on helpers threads (at most Count() - 1 of the parked
    // ones), caller on the calling thread, and waits for the helpers, also
    // when caller throws. While the helpers are busy with one run, another
    // run (from a helper, or from a second thread) starts threads of its
    // own. A helper that cannot be started ends the program with a message.
    void RunWithHelpers(int helpers, const std::function<void()>& helper,
                        const std::function<void()>& caller) const;

private:
    std::shared_ptr<HelperPool> pool_;
    int count_ = 1;
};

// Calls work(i, thread) for every i in 0 .. count - 1 on the workers'
// threads, handing out indices in order, in runs of neighbours (one at a
// time when there are few: a handful of large items still spread over the
// threads); thread (0 .. Count() - 1) names the thread running it, so that
// each thread can keep scratch data of its own. When work throws, no
// further indices are handed out and the first exception is thrown again
// on the calling thread.
void ParallelFor(int count, const WorkerContext& workers,
                 const std::function<void(int, int)>& work);

// Calls make(i) (or make(i, thread) when make takes two ints: thread, 0 ..
// Count() - 1, names the thread, 0 the calling one, so that each thread can
// keep scratch data of its own) for every i in 0 .. count - 1 on the
// workers' threads and take(i, result) on the calling thread for i = 0,
// 1, ... in order. At most
// window results (at least one) are made and not yet taken, which bounds
// the memory in flight. An exception thrown by make(i) is thrown again on
// the calling thread when i's turn to be taken comes; one thrown by take
// stops the helpers and passes on. make must not write shared state.
template <typename Result, typename Make, typename Take>
void RunInOrder(int count, const WorkerContext& workers, int window, Make make, Take take);

// Bytes of a cache line.
constexpr size_t kCacheLineBytes = 64;

// One thread's value alone on its cache lines: the threads' values side by
// side in an array (scratch that each grows and marks on every item) would
// otherwise pass lines between the threads on every write.
template <typename T>
struct alignas(kCacheLineBytes) PerThread {
    T value;
};

// Populates the pages of the size bytes from bytes on the workers' threads,
// through the kernel, which one thread's first writes would otherwise fault
// in one page after another: no byte is written.
void PopulatePages(void* bytes, size_t size, const WorkerContext& workers);

// array.assign(count, value) for a large array: the memory's pages are
// first populated on the workers' threads, which the assign on one thread
// would otherwise fault in one page after another.
template <typename Record>
void AssignWithThreads(std::vector<Record>& array, size_t count, const Record& value,
                       const WorkerContext& workers);

// An array of count records left unwritten, for threads to fill in one
// pass where a vector would first write every record on one thread. Only
// records that a plain copy of bytes makes (trivially copyable, nothing to
// destroy) can live in it: writing one there makes it.
template <typename Record>
class UnfilledArray {
    static_assert(std::is_trivially_copyable_v<Record> && std::is_trivially_destructible_v<Record>,
                  "UnfilledArray holds records made by writing their bytes");
    static_assert(alignof(Record) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__,
                  "UnfilledArray's memory has the default alignment");

public:
    UnfilledArray() = default;
    explicit UnfilledArray(size_t count)
        : records_(count > 0 ? static_cast<Record*>(::operator new(count * sizeof(Record)))
                             : nullptr),
          count_(count)
    {}
    Record* data() { return records_.get(); }
    const Record* data() const { return records_.get(); }
    size_t size() const { return count_; }
    Record& operator[](size_t i) { return records_.get()[i]; }
    const Record& operator[](size_t i) const { return records_.get()[i]; }

private:
    struct Release {
        void operator()(Record* records) const { ::operator delete(records); }
    };
    std::unique_ptr<Record, Release> records_;
    size_t count_ = 0;
};

// ---------------------------------------------------------------------------

template <typename Record>
void AssignWithThreads(std::vector<Record>& array, size_t count, const Record& value,
                       const WorkerContext& workers)
{
    array.clear();
    array.reserve(count);
    PopulatePages(array.data(), count * sizeof(Record), workers);
    array.assign(count, value);
}

namespace workpool_detail {

// One index's result, or what its make threw.
template <typename Result>
struct Made {
    std::unique_ptr<Result> result;
    std::exception_ptr error;
};

// The shared state of RunInOrder. Index i's result goes to slot i % size;
// an index is made only once the index size below it has been taken, so its
// slot is free. Results and the taken count pass between the threads
// without a lock; a thread takes Mutex only to sleep, when what it waits
// for is not there yet, and one that makes it there takes Mutex to wake it
// only when a sleeper has said so. Each side writes its own word (a result
// or Sleeping; Taken or Sleepers) before reading the other's, in one order
// for all threads, so that either the sleeper sees what it waits for or
// the other thread sees the sleeper.
template <typename Result>
struct OrderedWindow {
    OrderedWindow(int size, int threads) : Room(size), Slots(size), Threads(threads) {}
    OrderedWindow(const OrderedWindow&) = delete;
    OrderedWindow& operator=(const OrderedWindow&) = delete;
    ~OrderedWindow()
    {
        for (std::atomic<Made<Result>*>& slot : Slots)
            delete slot.load();
    }

    std::mutex Mutex;
    // Per slot, the helpers waiting for it to be free: only those are woken
    // when it is taken.
    std::vector<std::condition_variable> Room;
    std::condition_variable Ready;                 // the calling thread waiting for its slot
    std::vector<std::atomic<Made<Result>*>> Slots; // owned; null when free
    std::atomic<int> Taken{0};                     // indices taken
    std::atomic<bool> Stop{false};
    std::atomic<bool> CallerSleeping{false}; // set under Mutex
    std::atomic<int> HelpersSleeping{0};     // changed under Mutex
    std::atomic<int> Next{0};                // next index to make
    std::atomic<int> NextHelper{1};          // thread number of the next helper
    int Threads;                             // making indices, the calling thread included
};

// Indices a helper takes at a time, at the most: neighbouring indices often
// read the same data, which then stays in the helper's cache. Fewer are
// taken as the end nears, so that the last ones still spread over the
// threads.
constexpr int kInOrderRun = 16;

int InOrderRun(int left, int threads);

template <typename Result, typename Make>
void MakeInto(OrderedWindow<Result>& window, int i, int thread, Make& make)
{
    auto made = std::make_unique<Made<Result>>();
    try {
        if constexpr (std::is_invocable_v<Make&, int, int>)
            made->result = std::make_unique<Result>(make(i, thread));
        else
            made->result = std::make_unique<Result>(make(i));
    } catch (...) {
        made->error = std::current_exception();
    }
    window.Slots[i % window.Slots.size()].store(made.release());
    if (window.CallerSleeping.load()) {
        std::lock_guard<std::mutex> lock(window.Mutex);
        window.Ready.notify_one();
    }
}

// Whether index i may be made: its slot is free, or the run stops.
template <typename Result>
bool HasRoom(const OrderedWindow<Result>& window, int i)
{
    return window.Stop.load() || i < window.Taken.load() + static_cast<int>(window.Slots.size());
}

// A helper: takes the next indices, and makes each once its slot is free.
template <typename Result, typename Make>
void MakeOnHelper(OrderedWindow<Result>& window, int count, Make& make)
{
    const int size = static_cast<int>(window.Slots.size());
    const int thread = window.NextHelper.fetch_add(1);
    for (;;) {
        int run = InOrderRun(count - window.Next.load(), window.Threads);
        int first = window.Next.fetch_add(run);
        for (int i = first; i < first + run; i++) {
            if (i >= count)
                return;
            if (!HasRoom(window, i)) {
                std::unique_lock<std::mutex> lock(window.Mutex);
                window.HelpersSleeping.fetch_add(1);
                window.Room[i % size].wait(lock, [&] { return HasRoom(window, i); });
                window.HelpersSleeping.fetch_sub(1);
            }
            if (window.Stop.load())
                return;
            MakeInto(window, i, thread, make);
        }
    }
}

// The calling thread, waiting for index taken: makes the next index itself
// when it lies inside the window. Returns false when there was none.
template <typename Result, typename Make>
bool MakeOnCaller(OrderedWindow<Result>& window, int count, int taken, Make& make)
{
    const int size = static_cast<int>(window.Slots.size());
    int i = window.Next.load();
    while (i < count && i < taken + size) {
        if (window.Next.compare_exchange_weak(i, i + 1)) {
            MakeInto(window, i, 0, make);
            return true;
        }
    }
    return false;
}

// Index i's result once it is made, making others meanwhile. Only the
// calling thread empties a slot, and index i + size is not made into it
// before i is taken.
template <typename Result, typename Make>
std::unique_ptr<Made<Result>> TakeMade(OrderedWindow<Result>& window, int count, int i, Make& make)
{
    std::atomic<Made<Result>*>& slot = window.Slots[i % window.Slots.size()];
    for (;;) {
        if (slot.load() != nullptr)
            break;
        if (!MakeOnCaller(window, count, i, make)) {
            std::unique_lock<std::mutex> lock(window.Mutex);
            window.CallerSleeping.store(true);
            window.Ready.wait(lock, [&] { return slot.load() != nullptr; });
            window.CallerSleeping.store(false);
            break;
        }
    }
    return std::unique_ptr<Made<Result>>(slot.exchange(nullptr));
}

// Marks the indices below taken as taken and wakes the helpers waiting for
// the slot the last of them freed; with stop, stops and wakes them all.
template <typename Result>
void MarkTaken(OrderedWindow<Result>& window, int taken, bool stop)
{
    window.Taken.store(taken);
    if (stop)
        window.Stop.store(true);
    if (window.HelpersSleeping.load() == 0)
        return;
    std::lock_guard<std::mutex> lock(window.Mutex);
    if (stop) {
        for (std::condition_variable& room : window.Room)
            room.notify_all();
    } else if (taken > 0) {
        window.Room[(taken - 1) % window.Room.size()].notify_all();
    }
}

} // namespace workpool_detail

template <typename Result, typename Make, typename Take>
void RunInOrder(int count, const WorkerContext& workers, int window, Make make, Take take)
{
    using namespace workpool_detail;
    if (count <= 0)
        return;
    // No more helpers than indices: the others would find nothing to make.
    int helpers = workers.Count() - 1 < count - 1 ? workers.Count() - 1 : count - 1;
    OrderedWindow<Result> state(window < 1 ? 1 : window, helpers + 1);
    std::exception_ptr failure;
    auto helper = [&] { MakeOnHelper(state, count, make); };
    // The calling thread takes every index in order, making some itself
    // while it waits.
    auto caller = [&] {
        try {
            for (int i = 0; i < count; i++) {
                std::unique_ptr<Made<Result>> owned = TakeMade(state, count, i, make);
                if (owned->error)
                    std::rethrow_exception(owned->error);
                take(i, *owned->result);
                owned.reset();
                MarkTaken(state, i + 1, false);
            }
        } catch (...) {
            failure = std::current_exception();
            MarkTaken(state, count, true);
        }
    };
    workers.RunWithHelpers(helpers, helper, caller);
    if (failure)
        std::rethrow_exception(failure);
}
