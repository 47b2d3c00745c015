// Writing a scene as a glTF 2.0 file, the form in which modelling programs
// hand scenes on: Y up and metres (64 level units to the metre), meshes in
// primitives of one material, lights through KHR_lights_punctual, and the
// nodes' key/value pairs as their extras. A path ending in ".glb" gets the
// binary container, any other the text form with its buffer inside.
#pragma once

#include "scene.h"

// Level units per glTF metre.
constexpr double kUnitsPerMetre = 64.0;

// Writes scene to path; false when the file cannot be created or written
// (an earlier file at path is then left as it was).
bool WriteGltfWorld(const Scene& scene, const char* path);
