#include "command.h"

#include <cstdio>
#include <ctime>
#include <new>

#include "extrasoptions.h"
#include "lixassert.h"
#include "pipeline.h"
#include "settings.h"

int LixbakeCommand(int argc, char** argv, RunSettings settings)
{
    std::time_t start = std::time(nullptr);
    if (OnlyOption(argc, argv, "--version")) {
        PrintVersion();
        return 0;
    }
    PrintBanner();
    if (OnlyOption(argc, argv, "--help")) {
        PrintUsage();
        return 0;
    }
    int first = argc > 1 ? ParseOptions(argc, argv, settings) : argc;
    char inName[kFileNameSize];
    char outName[kFileNameSize];
    // A command line without a file name, with a name too long for the name
    // buffers, with no sample grid (oversampling below 1) or with a
    // reflectance outside 0..1 gets the usage text.
    if (first >= argc || settings.Oversampling < 1 || !ExtrasUsable(settings.Extras) ||
        !DeriveFileNames(
            argv[first], first + 1 < argc ? argv[first + 1] : nullptr, inName, outName)) {
        PrintUsage();
        return 1;
    }
    char companion[kFileNameSize];
    if (const char* clash = OutputClashWithInput(inName, outName, companion))
        LixFatal("LoadBspFile: output %s is the input file %s.\n", clash, inName);
    try {
        LoadBspFile(inName, outName, settings);
    } catch (const std::bad_alloc&) {
        LixFatal("SafeMalloc: Unable to allocate memory.\n");
    }
    std::printf("%6.0f seconds.\n", std::difftime(std::time(nullptr), start));
    return 0;
}
