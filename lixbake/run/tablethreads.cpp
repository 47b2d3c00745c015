/*
 * Wraps a WorkerContext as a TR_Threads whose captured copy keeps the helpers alive.
 */
#include "tablethreads.h"

TR_Threads TableThreads(const WorkerContext& workers)
{
    TR_Threads lent;
    lent.count = workers.Count();
    lent.run = [workers](int n, const std::function<void(int, int)>& work) {
        ParallelFor(n, workers, work);
    };
    return lent;
}
