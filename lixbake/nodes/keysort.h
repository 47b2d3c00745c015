// Sorting 64-bit keys on several threads: the keys are shared out among
// parts by splitters drawn from a sample of them, and each part is sorted by
// one thread. The parts follow each other in key order, so the result is the
// ascending sequence of the keys, whatever the thread count.
#pragma once

#include <cstdint>
#include <span>

#include "workpool.h"

// Writes keys in ascending order to sorted, which has room for all of them.
void SortKeysInParts(std::span<const uint64_t> keys, std::span<uint64_t> sorted,
                     const WorkerContext& threads);
