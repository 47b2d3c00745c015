// The run's threads lent to the table library, whose parallel forms (the
// table file's load and write) never start threads of their own.
#pragma once

#include "tablelib.h"

// threads threads for the table library, run through ParallelFor; 1 keeps
// the library on the calling thread.
TR_Threads TableThreads(int threads);
