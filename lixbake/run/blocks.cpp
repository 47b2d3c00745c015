/*
 * Rounds the block size up so that the blocks cover every index.
 */
#include "blocks.h"

Blocks SplitIntoBlocks(int count, const WorkerContext& threads)
{
    Blocks b;
    b.count = count;
    // 10000 items on 4 threads: min(32, 9) gives 9 blocks of 1112.
    int wanted =
        threads.Count() <= 1 ? 1 : std::min(threads.Count() * kBlocksPerThread, count / kMinBlock);
    wanted = std::max(wanted, 1);
    b.size = std::max(1, (count + wanted - 1) / wanted);
    b.blocks = (count + b.size - 1) / b.size;
    return b;
}
