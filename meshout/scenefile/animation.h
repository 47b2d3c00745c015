// Sampling the scene file's first animation at the host's frame rate: the
// node transforms of every frame from the start of the animation to its
// end, kept on the host nodes.
#pragma once

#include <string>
#include <vector>

#include <assimp/scene.h>

#include "axes.h"
#include "memscene/memscene.h"

struct SceneFileReport;

// A host node and the importer node it stands for; frame is the object's
// own frame inside the node (lights and cameras), applied first.
struct PlacedNode {
    MemNode* host;
    const aiNode* node;
    Matrix3 frame;
};

// Frames per second of the host's time line.
constexpr int kHostFramesPerSecond = 30;
// Longest animation sampled, in frames; longer ones are cut with a warning.
constexpr int kMaxSampledFrames = 10000;

// Gives every node its per-frame transforms when the scene is animated;
// returns the last frame number (0 for a still scene).
int SampleAnimation(const aiScene* ai, const SceneAxes& axes, const std::vector<PlacedNode>& nodes,
                    const std::string& path, SceneFileReport& report);
