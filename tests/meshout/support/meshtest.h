// Shared helpers of the meshout tests: running an exporter the way the host
// does.
#pragma once

#include <string>

#include "memscene/memhost.h"
#include "testcommon.h"

// Exporter class indices of the library.
constexpr int TRIANGLE_EXPORTER = 0;
constexpr int WORLD_TABLE_EXPORTER = 1;
constexpr int SCENE_TEXT_EXPORTER = 2;

// Gives the plug-in its module handle, as the host's loader does.
void AttachPlugin();
// Creates exporter classIndex through its descriptor, runs DoExport on the
// host's scene with the file name and destroys it; the DoExport result.
int RunExporter(int classIndex, const std::string& fileName, MemHost& host);
