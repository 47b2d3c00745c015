// A node's metadata as the host's user-property text, and the few keys
// the scene-file host reads itself instead of passing them on.
#pragma once

#include <optional>
#include <string>

#include <assimp/scene.h>

struct NodeProperties {
    std::string userText;                   // lines of "key" = "value"
    std::optional<std::string> name;        // the "name" key
    std::optional<std::string> attenuation; // the "attenuation" key: "start end"
    std::optional<std::string> aspect;      // the "aspect" key: a rectangular spot's
    std::string ambient;                    // the "ambient" key of a mesh node
    std::optional<float> lightRange;        // the glTF light's range
    std::optional<unsigned> gltfLight;      // the glTF light the node places
    bool hidden = false;                    // the "hidden" key set to 1 or true
};

// Reads the node's metadata: every scalar key in its order, as one line
// each; an FBX node's own user-property text as it is; nested records
// (extensions) and the FBX model's own settings are left out.
NodeProperties ReadNodeProperties(const aiNode* node);

// The name a light node is exported under: its "name" property when it has
// one, else the node name without a trailing copy suffix ".NNN".
std::string LightName(const std::string& nodeName, const NodeProperties& props);
