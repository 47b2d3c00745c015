// lixbake's reader: a BSP table file loaded into the World (the "bsp"
// entity, lights, entities kept for the output) and put through the input
// checks, as a run does before its statistics.
//
// Some input checks of the loader are consistency checks by design (a
// second "bsp" entity, a missing column); the failed check is a normal end
// for this target, so LixAssertFailed is wrapped (--wrap with its mangled
// name) to come back to the harness after printing its line.
#include <cstdio>

#include "bspload.h"
#include "fuzzharness.h"
#include "world.h"

extern "C" [[noreturn]] void __real__Z15LixAssertFailedPKcS0_i(const char* expression,
                                                               const char* unit, int line);

extern "C" [[noreturn]] void __wrap__Z15LixAssertFailedPKcS0_i(const char* expression,
                                                               const char* unit, int line)
{
    if (!InReader())
        __real__Z15LixAssertFailedPKcS0_i(expression, unit, line);
    std::printf("Assertion failed: %s, file %s, line %d\n", expression, unit, line);
    LeaveReader(ReaderEnd::kAsserted);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    RunReaderOnFile("level.tn2", data, size, [](const char* path) {
        World world;
        LoadBspEntities(world, path);
    });
    return 0;
}
