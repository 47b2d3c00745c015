// Reading a scene file through the asset importer into the in-memory
// scene: the node tree with world transforms (sampled per frame when the
// file is animated), meshes as triangle objects, materials with their
// bitmaps, lights, cameras, helpers and user properties.
#pragma once

#include <string>
#include <vector>

#include "axes.h"
#include "memscene/memscene.h"

// Toolchain units per scene unit when nothing else is asked: a glTF metre
// is 64 units, so a 4 m room stands 256 units tall like a generated one.
constexpr float kDefaultSceneScale = 64.0f;

struct SceneFileOptions {
    float scale = kDefaultSceneScale; // toolchain units per scene unit
    UpAxis up = UpAxis::Y;            // the scene's up axis; the toolchain's is +Z
    // Folder and file-name stem for textures embedded in the scene file.
    std::string textureFolder = ".";
    std::string textureStem = "scene";
};

// What a load found beside the scene itself.
struct SceneFileReport {
    std::string error;                 // the one line of a failed load
    std::vector<std::string> warnings; // one line each
    std::vector<std::string> written;  // embedded textures written out
    int lastFrame = 0;                 // animation range is frames 0 .. lastFrame
    int meshCount = 0;                 // mesh nodes made
    int faceCount = 0;                 // triangles of all meshes
};

// Fills scene (which must be empty) from the file at path; false with
// report.error set when the file cannot be used.
bool LoadSceneFile(const std::string& path, const SceneFileOptions& options, MemScene& scene,
                   SceneFileReport& report);
