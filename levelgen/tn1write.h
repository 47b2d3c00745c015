// Writing a scene as a TN1 world table file, value for value as the export
// plug-in writes it: the "maxexport" header, then one entity per node.
#pragma once

#include "scene.h"

// Writes scene to path; false when the file cannot be created.
bool WriteTn1World(const Scene& scene, const char* path);
