// Grouping the indices 0 .. n - 1 (or records made from them) by a group
// number on several threads: each group holds its indices in ascending
// order, so the result is the one a counting pass on one thread gives,
// whatever the thread count and without any thread racing another for a
// place.
#pragma once

#include <algorithm>
#include <bit>
#include <span>
#include <utility>
#include <vector>

#include "blocks.h"
#include "workpool.h"

// Records in groups: group g holds Records[Start[g]] .. Records[Start[g + 1] - 1],
// in ascending order of the indices they were made from.
template <typename Record>
struct Grouped {
    UnfilledArray<int> Start;      // group -> its first record; one more than the groups
    UnfilledArray<Record> Records; // every record, group after group

    std::span<const Record> operator[](int g) const
    {
        return {Records.data() + Start[g], size_t(Start[g + 1] - Start[g])};
    }
};

// Groups of the indices themselves.
using IndexGroups = Grouped<int>;

// The records recordOf(i) of the indices i of groupOf grouped by
// groupOf[i], which lies in 0 .. groups - 1.
template <typename Record, typename RecordOf>
Grouped<Record> GroupRecords(std::span<const int> groupOf, int groups, const WorkerContext& threads,
                             RecordOf recordOf);
// The indices i of groupOf grouped by groupOf[i].
IndexGroups GroupIndices(std::span<const int> groupOf, int groups, const WorkerContext& threads);

// ---------------------------------------------------------------------------

namespace indexgroups_detail {

// The indices first go to this many coarse groups (by the high bits of
// their group number), each block of indices counting its own, then each
// coarse group is split into its groups by one thread: two passes of
// counting, with no counter shared between threads. The records travel
// with their group number, so that the second pass reads them in order
// rather than looking each up where its index points.
constexpr int kCoarseBits = 8;

template <typename Record>
struct Placed {
    int group;
    Record record;
};

} // namespace indexgroups_detail

template <typename Record, typename RecordOf>
Grouped<Record> GroupRecords(std::span<const int> groupOf, int groups, const WorkerContext& threads,
                             RecordOf recordOf)
{
    using namespace indexgroups_detail;
    const int n = int(groupOf.size());
    Grouped<Record> out;
    out.Start = UnfilledArray<int>(size_t(groups) + 1);
    out.Records = UnfilledArray<Record>(size_t(n));
    out.Start[groups] = n;
    if (groups <= 0)
        return out;
    Blocks blocks = SplitIntoBlocks(n, threads);
    if (blocks.blocks <= 1) {
        // The counting pass on one thread.
        std::vector<int> next(size_t(groups), 0);
        for (int g : groupOf)
            next[g]++;
        int at = 0;
        for (int g = 0; g < groups; g++) {
            out.Start[g] = at;
            at += std::exchange(next[g], at);
        }
        for (int i = 0; i < n; i++)
            out.Records[next[groupOf[i]]++] = recordOf(i);
        return out;
    }
    const int shift = std::max(0, int(std::bit_width(unsigned(groups - 1))) - kCoarseBits);
    const int coarse = ((groups - 1) >> shift) + 1;
    // Block b's count, then its next place, of coarse group c at
    // [b * coarse + c].
    std::vector<int> next(size_t(blocks.blocks) * coarse, 0);
    ForEachBlock(blocks, threads, [&](int block, int begin, int end, int) {
        int* count = next.data() + size_t(block) * coarse;
        for (int i = begin; i < end; i++)
            count[groupOf[i] >> shift]++;
    });
    // Coarse group after coarse group, block after block within each: every
    // coarse group gets its indices in ascending order.
    std::vector<int> coarseStart(size_t(coarse) + 1);
    int at = 0;
    for (int c = 0; c < coarse; c++) {
        coarseStart[c] = at;
        for (int b = 0; b < blocks.blocks; b++)
            at += std::exchange(next[size_t(b) * coarse + c], at);
    }
    coarseStart[coarse] = n;
    UnfilledArray<Placed<Record>> byCoarse{size_t(n)}; // every record placed below
    ForEachBlock(blocks, threads, [&](int block, int begin, int end, int) {
        int* place = next.data() + size_t(block) * coarse;
        for (int i = begin; i < end; i++)
            byCoarse[place[groupOf[i] >> shift]++] = {groupOf[i], recordOf(i)};
    });
    std::vector<PerThread<std::vector<int>>> scratch(threads.Count());
    ParallelFor(coarse, threads, [&](int c, int thread) {
        const int first = c << shift, last = std::min(groups, (c + 1) << shift);
        std::vector<int>& place = scratch[thread].value;
        place.assign(size_t(last - first), 0);
        for (int e = coarseStart[c]; e < coarseStart[c + 1]; e++)
            place[byCoarse[e].group - first]++;
        int at = coarseStart[c];
        for (int g = first; g < last; g++) {
            out.Start[g] = at;
            at += std::exchange(place[g - first], at);
        }
        for (int e = coarseStart[c]; e < coarseStart[c + 1]; e++)
            out.Records[place[byCoarse[e].group - first]++] = byCoarse[e].record;
    });
    return out;
}
