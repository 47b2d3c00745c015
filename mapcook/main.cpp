// mapcook: converts a TN3 lit world and its binary companion into the OBM
// binary map that the engine loads.
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <string>

#include "fatal.h"
#include "mapworld.h"

namespace {

void PrintUsage()
{
    std::printf("mapcook: TN3 lit world to OBM binary map converter\n");
    std::printf("Converts an .TN3 file to a Ostrane Binary Mapfile (v%d.%d)\n", OBM_VERSION_MAJOR,
                OBM_VERSION_MINOR);
}

// A command line of the option alone; a level named like it is still read
// as ./--help.
bool OnlyOption(int argc, char** argv, const char* option)
{
    return argc == 2 && std::strcmp(argv[1], option) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::time_t start = std::time(nullptr);
    if (argc < 2) {
        PrintUsage();
        return 1;
    }
    if (OnlyOption(argc, argv, "--help")) {
        PrintUsage();
        std::printf("Usage: mapcook level[.tn3] [map[.obm]]\n");
        return 0;
    }
    if (OnlyOption(argc, argv, "--version")) {
        std::printf("mapcook %s (OBM version %d.%d)\n", TOOLCHAIN_VERSION, OBM_VERSION_MAJOR,
                    OBM_VERSION_MINOR);
        return 0;
    }
    std::string tn3Name = DefaultExtension(argv[1], "tn3");
    std::string obmName = ForceExtension(argc > 2 ? argv[2] : tn3Name, "obm");

    std::printf("Generating a version %d.%d OBM file...\n", OBM_VERSION_MAJOR, OBM_VERSION_MINOR);
    std::printf("Loading %s TN3 file\n", tn3Name.c_str());
    try {
        MapWorld world;
        OR_Load(world, tn3Name.c_str());
        std::printf("Outputting %s OBM file\n", obmName.c_str());
        OutputModel(world, obmName.c_str());
    } catch (const std::bad_alloc&) {
        // The records live in growable arrays; running out of room for one is
        // a fatal error like any other.
        FailCoded("out of memory");
    }

    std::printf("%6.0f seconds.\n", static_cast<double>(std::time(nullptr) - start));
    return 0;
}
