// mapcook's reader: a TN3 lit world and its TB3 companion (the input holds
// the TN3 text, the separator line and the companion's bytes; without a
// separator there is no companion file) loaded into the MapWorld with the
// per-face data derived from it, as a run does before writing the OBM.
#include <new>

#include "fatal.h"
#include "fuzzharness.h"
#include "mapworld.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const FuzzParts parts = SplitFuzzInput(data, size);
    const std::string tn3 = WriteFuzzFile("lit.tn3", parts.first);
    if (parts.hasSecond)
        WriteFuzzFile("lit.tb3", parts.second);
    else
        RemoveFuzzFile("lit.tb3");
    RunReader([&] {
        try {
            MapWorld world;
            OR_Load(world, tn3.c_str());
        } catch (const std::bad_alloc&) {
            FailCoded("out of memory");
        }
    });
    return 0;
}
