/*
 * Runs mapcook through RunTool and gives the lines its output should begin with.
 */
#include "runtool.h"

ToolRun RunMapcook(const std::vector<std::string>& args, const std::string& shell)
{
    return RunTool("mapcook", args, {.shell = shell});
}

std::string LoadingLines(const std::string& tn3Name)
{
    return "Generating a version 10.5 OBM file...\nLoading " + tn3Name + " TN3 file\n";
}
