// Running independent pieces of work on several threads without letting the
// thread count change any result: RunInOrder makes results in any order and
// takes them on the calling thread in index order; ParallelFor runs work
// that writes only to its own index. The calling thread is always one of
// the threads, so a count of 1 runs everything on it, in index order.
#pragma once

#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

// Starts helpers threads running helper, runs caller on the calling thread
// and joins the helpers, also when caller throws. A helper that cannot be
// started ends the program with a message.
void RunWithHelpers(int helpers, const std::function<void()>& helper,
                    const std::function<void()>& caller);

// Calls work(i, thread) for every i in 0 .. count - 1 on threads threads,
// handing out indices in order, in runs of neighbours (one at a time when
// there are few: a handful of large items still spread over the threads);
// thread (0 .. threads - 1) names the thread running it, so that each
// thread can keep scratch data of its own. When work throws, no further
// indices are handed out and the first exception is thrown again on the
// calling thread.
void ParallelFor(int count, int threads, const std::function<void(int, int)>& work);

// Calls make(i) for every i in 0 .. count - 1 on threads threads and
// take(i, result) on the calling thread for i = 0, 1, ... in order. At most
// window results (at least one) are made and not yet taken, which bounds
// the memory in flight. An exception thrown by make(i) is thrown again on
// the calling thread when i's turn to be taken comes; one thrown by take
// stops the helpers and passes on. make must not write shared state.
template <typename Result, typename Make, typename Take>
void RunInOrder(int count, int threads, int window, Make make, Take take);

// array.assign(count, value) for a large array: its memory's pages are
// first faulted in on threads threads, which the assign on one thread would
// otherwise do one page after another.
template <typename Record>
void AssignWithThreads(std::vector<Record>& array, size_t count, const Record& value, int threads);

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

namespace workpool_detail {

// Faults in the pages of size bytes from bytes on threads threads, writing
// a zero byte into each.
void TouchPages(char* bytes, size_t size, int threads);

} // namespace workpool_detail

template <typename Record>
void AssignWithThreads(std::vector<Record>& array, size_t count, const Record& value, int threads)
{
    array.clear();
    array.reserve(count);
    workpool_detail::TouchPages(
        reinterpret_cast<char*>(array.data()), count * sizeof(Record), threads);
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
// slot is free.
template <typename Result>
struct OrderedWindow {
    OrderedWindow(int size, int threads) : Slots(size), Threads(threads) {}
    ~OrderedWindow()
    {
        for (auto& slot : Slots)
            delete slot.load();
    }

    std::vector<std::atomic<Made<Result>*>> Slots;
    std::atomic<int> Next{0};  // next index to make
    std::atomic<int> Taken{0}; // indices taken on the calling thread
    std::atomic<bool> Stop{false};
    int Threads; // making indices, the calling thread included
};

// Indices a helper takes at a time, at the most: neighbouring indices often
// read the same data, which then stays in the helper's cache. Fewer are
// taken as the end nears, so that the last ones still spread over the
// threads.
constexpr int IN_ORDER_RUN = 16;

int InOrderRun(int left, int threads);

template <typename Result, typename Make>
void MakeInto(OrderedWindow<Result>& window, int i, Make& make)
{
    auto made = std::make_unique<Made<Result>>();
    try {
        made->result = std::make_unique<Result>(make(i));
    } catch (...) {
        made->error = std::current_exception();
    }
    auto& slot = window.Slots[i % window.Slots.size()];
    delete slot.exchange(made.release(), std::memory_order_release);
    slot.notify_one();
}

// A helper: takes the next indices, and makes each once its slot is free.
template <typename Result, typename Make>
void MakeOnHelper(OrderedWindow<Result>& window, int count, Make& make)
{
    const int size = static_cast<int>(window.Slots.size());
    for (;;) {
        int run = InOrderRun(count - window.Next.load(), window.Threads);
        int first = window.Next.fetch_add(run);
        for (int i = first; i < first + run; i++) {
            if (i >= count)
                return;
            for (int taken = window.Taken.load(); i >= taken + size; taken = window.Taken.load())
                window.Taken.wait(taken);
            if (window.Stop.load())
                return;
            MakeInto(window, i, make);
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
            MakeInto(window, i, make);
            return true;
        }
    }
    return false;
}

// Stops the helpers: the ones waiting for room wake and see Stop.
template <typename Result>
void StopHelpers(OrderedWindow<Result>& window, int count)
{
    window.Stop.store(true);
    window.Taken.store(count);
    window.Taken.notify_all();
}

} // namespace workpool_detail

template <typename Result, typename Make, typename Take>
void RunInOrder(int count, int threads, int window, Make make, Take take)
{
    using namespace workpool_detail;
    if (count <= 0)
        return;
    // No more helpers than indices: the others would find nothing to make.
    int helpers = threads - 1 < count - 1 ? threads - 1 : count - 1;
    OrderedWindow<Result> state(window < 1 ? 1 : window, helpers + 1);
    const int size = static_cast<int>(state.Slots.size());
    std::exception_ptr failure;
    auto helper = [&] { MakeOnHelper(state, count, make); };
    // The calling thread takes every index in order, making some itself
    // while it waits.
    auto caller = [&] {
        try {
            for (int i = 0; i < count; i++) {
                auto& slot = state.Slots[i % size];
                Made<Result>* made;
                while (!(made = slot.load(std::memory_order_acquire)))
                    if (!MakeOnCaller(state, count, i, make))
                        slot.wait(nullptr, std::memory_order_acquire);
                std::unique_ptr<Made<Result>> owned(slot.exchange(nullptr));
                if (owned->error)
                    std::rethrow_exception(owned->error);
                take(i, *owned->result);
                owned.reset();
                state.Taken.store(i + 1);
                state.Taken.notify_all();
            }
        } catch (...) {
            failure = std::current_exception();
            StopHelpers(state, count);
        }
    };
    RunWithHelpers(helpers, helper, caller);
    if (failure)
        std::rethrow_exception(failure);
}
