// Arrays of the World's large records that threads fill: a vector makes
// every new record on the one thread that grows it, which for the level's
// hundreds of thousands of triangles is milliseconds while the other
// threads wait, and the readers then write each record again anyway.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "workpool.h"

// An allocator whose vectors leave a record made without a value unmade:
// the vector's resize only takes the memory, and RecordArray below makes
// the records itself (on one thread or on many), or leaves records of
// plain bytes for their readers to write whole. Records made from a value
// (push_back, resize with a value, copies, moves on growth) are made as by
// the standard allocator. RecordArray is its only user.
template <typename Record>
struct UnmadeAllocator : std::allocator<Record> {
    using value_type = Record;
    template <typename Other>
    struct rebind {
        using other = UnmadeAllocator<Other>;
    };

    UnmadeAllocator() = default;
    template <typename Other>
    UnmadeAllocator(const UnmadeAllocator<Other>&) noexcept
    {}

    template <typename Made>
    void construct(Made*) noexcept
    {}
    template <typename Made, typename... Args>
    void construct(Made* at, Args&&... args)
    {
        ::new (static_cast<void*>(at)) Made(std::forward<Args>(args)...);
    }
};

template <typename Record, typename Other>
bool operator==(const UnmadeAllocator<Record>&, const UnmadeAllocator<Other>&) noexcept
{
    return true;
}

// A vector of records that behaves as a standard one (resize makes default
// records) with two more ways to grow: ResizeUnwritten and
// ResizeWithThreads. Of the calls that make records without a value,
// resize is the one the World's users make, so it is the one that makes
// them here; emplace_back() is not to be used.
template <typename Record>
class RecordArray : public std::vector<Record, UnmadeAllocator<Record>> {
    using Base = std::vector<Record, UnmadeAllocator<Record>>;

public:
    void resize(size_t count)
    {
        size_t old = this->size();
        Base::resize(count);
        MakeDefaults(old, count);
    }
    void resize(size_t count, const Record& value) { Base::resize(count, value); }

    // Makes the array count records long, all unwritten, its memory's pages
    // populated on the workers' threads (the threads that then write the
    // records would otherwise fault each page in while the others wait for
    // it). The caller writes every record whole before any is read.
    void ResizeUnwritten(size_t count, const WorkerContext& workers)
    {
        static_assert(
            std::is_trivially_copyable_v<Record> && std::is_trivially_destructible_v<Record>,
            "only records made by writing their bytes are left unwritten");
        TakeUnmade(count, workers);
    }

    // resize(count) of an empty array, the default records made in blocks
    // on the workers' threads, each record by one thread: the same records
    // as resize makes.
    void ResizeWithThreads(size_t count, const WorkerContext& workers)
    {
        TakeUnmade(count, workers);
        const size_t blocks = (count + kBlockRecords - 1) / kBlockRecords;
        ParallelFor(static_cast<int>(blocks), workers, [&](int b, int) {
            size_t first = size_t(b) * kBlockRecords;
            MakeDefaults(first, std::min(count, first + kBlockRecords));
        });
    }

private:
    // Records made by one ParallelFor index of ResizeWithThreads.
    static constexpr size_t kBlockRecords = 256;

    // Empties the array and makes it count records long, none of them
    // made, its memory's pages populated on the workers' threads.
    void TakeUnmade(size_t count, const WorkerContext& workers)
    {
        this->clear();
        this->reserve(count);
        PopulatePages(this->data(), count * sizeof(Record), workers);
        Base::resize(count);
    }

    void MakeDefaults(size_t first, size_t end)
    {
        for (size_t i = first; i < end; i++)
            ::new (static_cast<void*>(this->data() + i)) Record();
    }
};
