// Running the built mapcook program and what it prints first.
#pragma once

#include <string>
#include <vector>

#include "testcommon.h"

// RunTool for mapcook, after the shell commands of `shell` (limits, traps)
// when given.
ToolRun RunMapcook(const std::vector<std::string>& args, const std::string& shell = "");

// What mapcook prints before loading `tn3Name`.
std::string LoadingLines(const std::string& tn3Name);
