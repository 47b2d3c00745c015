// Sharing array work out among threads in blocks of neighbouring indices,
// and the counting, grouping and sorting steps built on them. Every result
// is the same whatever the thread count.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "workpool.h"

// Sharing out array work: pieces per thread, and the least items a piece
// is worth starting for.
constexpr int kBlocksPerThread = 8;
constexpr int kMinBlock = 1024;
// Fewest keys per part worth a part of its own in a parallel sort.
constexpr size_t kMinSortPart = 4096;
// Groups up to this size are sorted by insertion.
constexpr int kSmallGroup = 16;

// Consecutive ranges ("blocks") of the indices 0 .. count - 1: a few per
// thread, each worth the start of a thread; a single one on one thread.
struct Blocks {
    int count = 0; // of indices
    int size = 1;  // indices per block, the last block may have fewer
    int blocks = 0;
};

Blocks SplitIntoBlocks(int count, const WorkerContext& threads);

// Calls work(block, begin, end, thread) for every block of b on threads
// threads.
template <typename Work>
void ForEachBlock(const Blocks& b, const WorkerContext& threads, Work work)
{
    ParallelFor(b.blocks, threads, [&](int block, int thread) {
        int begin = block * b.size;
        work(block, begin, std::min(b.count, begin + b.size), thread);
    });
}

// Calls work(i) for i = 0 .. count - 1 on threads threads, in blocks.
template <typename Work>
void ForEachIndex(int count, const WorkerContext& threads, Work work)
{
    ForEachBlock(SplitIntoBlocks(count, threads), threads, [&](int, int begin, int end, int) {
        for (int i = begin; i < end; i++)
            work(i);
    });
}

// Adds one to counter and returns its old value; atomically when other
// threads may be counting too.
int CountUp(int& counter, const WorkerContext& threads);

// Puts the indices 0 .. n - 1 of groupOf into groups: the indices i with
// groupOf[i] == g go to items[start[g]] .. items[start[g + 1] - 1], in no
// particular order (ascending on one thread). The caller has counted them
// (in a pass of its own work): start[g + 1] holds the size of group g, and
// start[0] is 0.
void GroupCountedIndices(std::span<const int> groupOf, int groups, const WorkerContext& threads,
                         std::vector<int>& start, std::vector<int>& items);

// Sorts values[begin .. end - 1] by less.
template <typename Less>
void SortGroup(std::span<int> values, int begin, int end, Less less)
{
    if (end - begin > kSmallGroup) {
        std::sort(values.begin() + begin, values.begin() + end, less);
        return;
    }
    for (int i = begin + 1; i < end; i++) {
        int value = values[i], j = i;
        for (; j > begin && less(value, values[j - 1]); j--)
            values[j] = values[j - 1];
        values[j] = value;
    }
}

// Fills keys[i] = keyOf(i) for i = 0 .. n - 1 and sorts them in ascending
// order: in parts on the threads, filled and sorted each by one thread,
// then merged pairwise.
template <typename KeyOf>
void SortKeys(std::vector<uint64_t>& keys, size_t n, const WorkerContext& threads, KeyOf keyOf)
{
    keys.resize(n);
    int parts =
        threads.Count() <= 1 ? 1 : int(std::min<size_t>(size_t(threads.Count()), n / kMinSortPart));
    parts = std::max(parts, 1);
    std::vector<size_t> bound(size_t(parts) + 1);
    for (int p = 0; p <= parts; p++)
        bound[p] = n * size_t(p) / size_t(parts);
    ParallelFor(parts, threads, [&](int p, int) {
        for (size_t i = bound[p]; i < bound[p + 1]; i++)
            keys[i] = keyOf(i);
        std::sort(keys.begin() + bound[p], keys.begin() + bound[p + 1]);
    });
    if (parts == 1)
        return;
    std::vector<uint64_t> merged(n);
    for (int width = 1; width < parts; width *= 2) {
        int pairs = (parts + 2 * width - 1) / (2 * width);
        ParallelFor(pairs, threads, [&](int q, int) {
            size_t a = bound[2 * q * width];
            size_t m = bound[std::min(parts, 2 * q * width + width)];
            size_t b = bound[std::min(parts, 2 * q * width + 2 * width)];
            std::merge(keys.begin() + a, keys.begin() + m, keys.begin() + m, keys.begin() + b,
                       merged.begin() + a);
        });
        keys.swap(merged);
    }
}
