// Arrays of the World's large records that threads fill: a vector writes
// every new record on the one thread that grows it, which for the level's
// hundreds of thousands of triangles is milliseconds while the other
// threads wait, and the readers then write each record again anyway.
#pragma once

#include <algorithm>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "workpool.h"

// An allocator whose vectors leave a record made without a value
// unwritten: resize only takes the memory, and whoever fills the records
// writes each one whole. Only records that a plain copy of bytes makes
// (trivially copyable, nothing to destroy) may be left so: their bytes are
// the record. Records made from a value (push_back, resize with a value,
// copies) are made as by the standard allocator.
template <typename Record>
struct UnwrittenAllocator : std::allocator<Record> {
    using value_type = Record;
    template <typename Other>
    struct rebind {
        using other = UnwrittenAllocator<Other>;
    };

    UnwrittenAllocator() = default;
    template <typename Other>
    UnwrittenAllocator(const UnwrittenAllocator<Other>&) noexcept
    {}

    template <typename Made>
    void construct(Made*) noexcept
    {
        static_assert(std::is_trivially_copyable_v<Made> && std::is_trivially_destructible_v<Made>,
                      "only records made by writing their bytes are left unwritten");
    }
    template <typename Made, typename... Args>
    void construct(Made* at, Args&&... args)
    {
        ::new (static_cast<void*>(at)) Made(std::forward<Args>(args)...);
    }
};

template <typename Record, typename Other>
bool operator==(const UnwrittenAllocator<Record>&, const UnwrittenAllocator<Other>&) noexcept
{
    return true;
}

// A vector of records that behaves as a standard one (resize makes default
// records) except for ResizeUnwritten below. Of the calls that make
// records without a value, resize is the one the World's users make, so it
// is the one made to write defaults; emplace_back() would leave its record
// unwritten.
template <typename Record>
class RecordArray : public std::vector<Record, UnwrittenAllocator<Record>> {
    using Base = std::vector<Record, UnwrittenAllocator<Record>>;

public:
    void resize(size_t count)
    {
        size_t old = this->size();
        Base::resize(count);
        if (count > old)
            std::fill(this->begin() + static_cast<std::ptrdiff_t>(old), this->end(), Record());
    }
    void resize(size_t count, const Record& value) { Base::resize(count, value); }

    // Makes the array count records long, all unwritten, its memory's pages
    // populated on the workers' threads (the threads that then write the
    // records would otherwise fault each page in while the others wait for
    // it). The caller writes every record whole before any is read.
    void ResizeUnwritten(size_t count, const WorkerContext& workers)
    {
        this->clear();
        this->reserve(count);
        workpool_detail::PopulatePages(this->data(), count * sizeof(Record), workers);
        Base::resize(count);
    }
};
