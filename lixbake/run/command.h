// The lixbake command: banner, options, file names, the run and its time.
#pragma once

#include "runsettings.h"

// Runs lixbake on its command line, starting from settings (the defaults,
// or a variant the tests build); returns the exit status.
int LixbakeCommand(int argc, char** argv, RunSettings settings);
