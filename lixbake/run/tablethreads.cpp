#include "tablethreads.h"

#include "workpool.h"

TR_Threads TableThreads(int threads)
{
    TR_Threads lent;
    lent.count = threads < 1 ? 1 : threads;
    lent.run = [count = lent.count](int n, const std::function<void(int, int)>& work) {
        ParallelFor(n, count, work);
    };
    return lent;
}
