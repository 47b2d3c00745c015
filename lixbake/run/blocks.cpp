#include "blocks.h"

#include <atomic>

Blocks SplitIntoBlocks(int count, const WorkerContext& threads)
{
    Blocks b;
    b.count = count;
    int wanted =
        threads.Count() <= 1 ? 1 : std::min(threads.Count() * kBlocksPerThread, count / kMinBlock);
    wanted = std::max(wanted, 1);
    b.size = std::max(1, (count + wanted - 1) / wanted);
    b.blocks = (count + b.size - 1) / b.size;
    return b;
}

int CountUp(int& counter, const WorkerContext& threads)
{
    if (threads.Count() <= 1)
        return counter++;
    return std::atomic_ref<int>(counter).fetch_add(1, std::memory_order_relaxed);
}

void GroupCountedIndices(std::span<const int> groupOf, int groups, const WorkerContext& threads,
                         std::vector<int>& start, std::vector<int>& items)
{
    const int n = int(groupOf.size());
    for (int g = 0; g < groups; g++)
        start[g + 1] += start[g];
    std::vector<int> fill(start.begin(), start.end() - 1);
    items.resize(n);
    ForEachIndex(n, threads, [&](int i) { items[CountUp(fill[groupOf[i]], threads)] = i; });
}
