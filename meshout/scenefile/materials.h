// The scene file's materials as host materials: one standard material per
// file material (name, ambient colour, two-sided flag, opacity, self
// illumination and the diffuse bitmap), and a multi/sub-object material
// for a node whose meshes use several. Bitmaps are found next to the
// scene file; bitmaps embedded in the file are written out first.
#pragma once

#include <map>
#include <string>
#include <vector>

#include <assimp/scene.h>

#include "memscene/memscene.h"

struct SceneFileOptions;
struct SceneFileReport;

class SceneMaterials {
public:
    SceneMaterials(const aiScene* ai, const SceneFileOptions& options, const std::string& folder,
                   MemScene& scene, SceneFileReport& report, const std::string& path);
    // The material of a node whose faces use the file materials `used`, in
    // the order of their material numbers; ambient, when not empty, is the
    // node's own ambient colour ("r g b", or one grey value), which
    // replaces the materials' (glTF materials have none).
    Mtl* NodeMaterial(const std::vector<unsigned>& used, const std::string& nodeName,
                      const std::string& ambient);

private:
    MemStdMat* Material(unsigned index, const std::string& ambient);
    // The full name of the material's diffuse bitmap; "" when it has none
    // or the bitmap cannot be found.
    std::string BitmapPath(const aiMaterial* material, const std::string& name);
    std::string WriteEmbedded(const aiTexture* texture, int index);

    const aiScene* ai_;
    const SceneFileOptions& options_;
    std::string folder_;
    MemScene& scene_;
    SceneFileReport& report_;
    std::string path_;
    std::map<std::pair<unsigned, std::string>, MemStdMat*> materials_;
    std::map<std::pair<std::vector<unsigned>, std::string>, Mtl*> multis_;
    std::map<int, std::string> embedded_; // texture index -> written file
};
