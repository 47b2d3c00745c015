// bspbuild: compiles a TN1 world table file into the BSP table file that the
// light-map compiler reads.
#include "driver.h"

#include <cstdio>

namespace {

const char* const BANNER = "bspbuild version 1.0\n";

void PrintUsage()
{
    printf("Usage: bspbuild infile [outfile]\n");
    printf("\tinfile  TN1 world table file [.tn1]\n");
    printf("\toutfile BSP table file [infile with .tn2]\n");
}

} // namespace

int main(int argc, char** argv)
{
    printf("%s", BANNER);
    if (argc < 2 || argv[1][0] == '\0' || argv[1][0] == '-') {
        PrintUsage();
        return 1;
    }
    std::string input = BspInputName(argv[1]);
    std::string output = BspOutputName(input, argc > 2 ? argv[2] : nullptr);
    printf("Reading %s\n", input.c_str());
    BspLevel level;
    RunBspBuild(level, input.c_str(), output.c_str());
    printf("Wrote %s\n", output.c_str());
    PrintBspStats(level);
    return 0;
}
