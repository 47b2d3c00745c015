// The run's threads lent to the table library, whose parallel forms (the
// table file's load and write) never start threads of their own.
#pragma once

#include "tablelib.h"
#include "workpool.h"

// The workers' threads for the table library, run through ParallelFor; a
// context of one thread keeps the library on the calling thread.
TR_Threads TableThreads(const WorkerContext& workers);
