// Running the built bspbuild on a world written for the test.
#pragma once

#include "testcommon.h"

#include <string>
#include <vector>

// The first line of a run's output after the banner (and after the
// "Reading" line, when there is one).
std::string FirstLineAfterBanner(const std::string& output);

// Writes text, its lines ended with CR LF, as dir/file and runs bspbuild
// there with args.
ToolRun CompileIn(const TempDir& dir, const std::string& file, const std::string& text,
                  const std::vector<std::string>& args, const RunSetup& setup = {});

// The program's first line on every run but --help and --version.
std::string BspBanner();
