// The bound of the oversampling option: the fine grids of the faces' light
// maps must fit the grid arithmetic and the machine's memory. Checked once
// the faces exist, before the companion is begun and any lixel is made.
#pragma once

#include <cstdint>

#include "world.h"

// The largest oversampling the level's faces allow when memoryBytes of
// memory hold the fine grids of threads faces lit at once (their largest
// ones, each grid with a copy being lit).
int LargestOversampling(const World& world, uint64_t memoryBytes, int threads);

// The machine's physical memory in bytes (0 when it cannot be told).
uint64_t PhysicalMemory();

// Ends the run with one line naming the option and the largest value that
// fits when the world's Oversampling is past it.
void CheckOversampling(const World& world);
