// bspbuild: compiles a TN1 world table file into the BSP table file that the
// light-map compiler reads.
#include "bsperror.h"
#include "driver.h"
#include "wholenumber.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void PrintBanner()
{
    printf("bspbuild version %s\n", TOOLCHAIN_VERSION);
}

void PrintUsage()
{
    printf("Usage: bspbuild [-t times] infile [outfile]\n");
    printf("\tinfile    TN1 world table file [.tn1]\n");
    printf("\toutfile   BSP table file [infile with .tn2]\n");
    printf("\t-t times  most triangles out per triangle in, 1 to %d. [%d]\n", kMaxGrowthLimit,
           kDefaultGrowthLimit);
    printf("\t--help    this text\n");
    printf("\t--version the program's name and version\n");
}

} // namespace

// Goes over the options twice. The first pass only looks for --help and --version, so that their
// answer appears without the banner. The second reads the values and reports mistakes.
int main(int argc, char** argv)
{
    // Options come before the file names (a file whose name begins with '-'
    // is given as ./-name); --help and --version answer alone.
    for (int arg = 1; arg < argc && argv[arg][0] == '-'; arg++) {
        if (strcmp(argv[arg], "--help") == 0) {
            PrintUsage();
            return 0;
        }
        if (strcmp(argv[arg], "--version") == 0) {
            printf("bspbuild %s\n", TOOLCHAIN_VERSION);
            return 0;
        }
        // Steps over the value of -t, so in "-t --help" the second word counts as a value. When -t
        // comes last the loop simply ends, and the second pass reports the missing value.
        if (strcmp(argv[arg], "-t") == 0)
            arg++;
    }
    PrintBanner();
    BspSettings settings;
    int arg = 1;
    // Each option takes two words: with "-t 4 hall" arg goes from 1 to 3, where the input name
    // stands.
    for (; arg < argc && argv[arg][0] == '-'; arg += 2) {
        const char* option = argv[arg];
        if (strcmp(option, "-t") != 0) {
            PrintUsage();
            BspFatal("bspbuild: unknown option \"%s\".", option);
        }
        if (arg + 1 >= argc)
            BspFatal("bspbuild: %s needs a value.", option);
        settings.growthLimit =
            WholeNumberOption("bspbuild", option, argv[arg + 1], 1, kMaxGrowthLimit);
    }
    // An empty name is treated like a missing one.
    if (arg >= argc || argv[arg][0] == '\0') {
        PrintUsage();
        return 1;
    }
    std::string input = BspInputName(argv[arg]);
    std::string output = BspOutputName(input, arg + 1 < argc ? argv[arg + 1] : nullptr);
    printf("Reading %s\n", input.c_str());
    BspLevel level;
    // Failures end the program inside this call, so the lines after it are printed only for a
    // finished file.
    RunBspBuild(level, input.c_str(), output.c_str(), settings);
    printf("Wrote %s\n", output.c_str());
    PrintBspStats(level);
    return 0;
}
