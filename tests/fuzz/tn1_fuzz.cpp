// bspbuild's reader: a TN1 world table file loaded into the level (world
// and poly entities become triangles; the rest is queued for the output).
#include "bsplevel.h"
#include "fuzzharness.h"
#include "tn1load.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = WriteFuzzFile("world.tn1", data, size);
    RunReader([&] {
        BspLevel level;
        LoadTn1World(level, path.c_str());
    });
    return 0;
}
