// Sharing array work out among threads in blocks of neighbouring indices,
// and the sorting of a group built on them. Every result
// is the same whatever the thread count.
#pragma once

#include <algorithm>
#include <cstddef>
#include <span>
#include <utility>

#include "workpool.h"

// Sharing out array work: pieces per thread, and the least items a piece
// is worth starting for.
constexpr int kBlocksPerThread = 8;
constexpr int kMinBlock = 1024;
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

// Sorts values[begin .. end - 1] by less.
template <typename Value, typename Less>
void SortGroup(std::span<Value> values, int begin, int end, Less less)
{
    if (end - begin > kSmallGroup) {
        std::sort(values.begin() + begin, values.begin() + end, less);
        return;
    }
    for (int i = begin + 1; i < end; i++) {
        Value value = std::move(values[i]);
        int j = i;
        for (; j > begin && less(value, values[j - 1]); j--)
            values[j] = std::move(values[j - 1]);
        values[j] = std::move(value);
    }
}
