// lixbake: the light-map compiler. Reads a BSP table file, lights the level
// and writes the lit world with its binary companion file.
#include "command.h"

int main(int argc, char** argv)
{
    return LixbakeCommand(argc, argv, RunSettings());
}
