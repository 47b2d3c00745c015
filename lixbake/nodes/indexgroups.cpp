#include "indexgroups.h"

#include <algorithm>
#include <bit>
#include <utility>
#include <vector>

#include "blocks.h"

namespace {

// The indices first go to this many coarse groups (by the high bits of
// their group number), each block of indices counting its own, then each
// coarse group is split into its groups by one thread: two passes of
// counting, with no counter shared between threads.
constexpr int kCoarseBits = 8;

// The counting pass on one thread.
void GroupOnOneThread(std::span<const int> groupOf, int groups, IndexGroups& out)
{
    std::vector<int> next(size_t(groups), 0);
    for (int g : groupOf)
        next[g]++;
    int at = 0;
    for (int g = 0; g < groups; g++) {
        out.Start[g] = at;
        at += std::exchange(next[g], at);
    }
    for (int i = 0; i < int(groupOf.size()); i++)
        out.Items[next[groupOf[i]]++] = i;
}

} // namespace

IndexGroups GroupIndices(std::span<const int> groupOf, int groups, const WorkerContext& threads)
{
    const int n = int(groupOf.size());
    IndexGroups out;
    out.Start = UnfilledArray<int>(size_t(groups) + 1);
    out.Items = UnfilledArray<int>(size_t(n));
    out.Start[groups] = n;
    if (groups <= 0)
        return out;
    Blocks blocks = SplitIntoBlocks(n, threads);
    if (blocks.blocks <= 1) {
        GroupOnOneThread(groupOf, groups, out);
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
    UnfilledArray<int> byCoarse{size_t(n)}; // every index placed below
    ForEachBlock(blocks, threads, [&](int block, int begin, int end, int) {
        int* place = next.data() + size_t(block) * coarse;
        for (int i = begin; i < end; i++)
            byCoarse[place[groupOf[i] >> shift]++] = i;
    });
    std::vector<PerThread<std::vector<int>>> scratch(threads.Count());
    ParallelFor(coarse, threads, [&](int c, int thread) {
        const int first = c << shift, last = std::min(groups, (c + 1) << shift);
        std::vector<int>& place = scratch[thread].value;
        place.assign(size_t(last - first), 0);
        for (int e = coarseStart[c]; e < coarseStart[c + 1]; e++)
            place[groupOf[byCoarse[e]] - first]++;
        int at = coarseStart[c];
        for (int g = first; g < last; g++) {
            out.Start[g] = at;
            at += std::exchange(place[g - first], at);
        }
        for (int e = coarseStart[c]; e < coarseStart[c + 1]; e++) {
            int i = byCoarse[e];
            out.Items[place[groupOf[i] - first]++] = i;
        }
    });
    return out;
}
