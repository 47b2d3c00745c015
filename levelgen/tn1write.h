// Writing a scene as a TN1 world table file, value for value as the export
// plug-in writes it: the "maxexport" header, then one entity per node.
#pragma once

#include "scene.h"

// Writes scene to path, through a temporary file beside it that replaces
// path only when complete; false when the file cannot be created or put in
// place (a failed write ends the program, leaving an earlier file at path).
bool WriteTn1World(const Scene& scene, const char* path);
