// bspbuild's reader: a TN1 world table file loaded into the level (world
// and poly entities become triangles; the rest is queued for the output).
#include "bsplevel.h"
#include "fuzzharness.h"
#include "tn1load.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    RunReaderOnFile("world.tn1", data, size, [](const char* path) {
        BspLevel level;
        LoadTn1World(level, path);
    });
    return 0;
}
