// The store pass of archive creation: the files the walk queued, written
// to the pack in walk order.
#pragma once
#include "pack.h"

#include <vector>

// Writes the files of the steps to the pack in their order with their
// progress lines and adds their entries. Worker threads read and compress
// files ahead of the writer; each file's bytes depend on the file alone, so
// the pack is the same with any number of workers.
void StoreFiles(PackFile& pack, const std::vector<StoreStep>& steps);
