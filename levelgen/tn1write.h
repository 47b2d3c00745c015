// Writing a scene as a TN1 world table file, value for value as the export
// plug-in writes it: the "maxexport" header, then one entity per node.
#pragma once

#include "scene.h"

// Writes scene to path, beside it until complete (the table writer's way);
// false when the file cannot be created. A failed write ends the program,
// leaving an earlier file at path as it was.
bool WriteTn1World(const Scene& scene, const char* path);
