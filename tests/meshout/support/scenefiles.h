// Shared helpers of the scene-file tests: the asset importer's test models
// (Debian's assimp-testmodels), running the meshout program, and a TN1 file
// read back as plain records.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "testcommon.h"

// Where the test models are installed.
constexpr const char* TEST_MODELS = "/usr/share/assimp/models";

bool TestModelsInstalled();
// TEST_MODELS/relative.
std::string TestModel(const std::string& relative);

#define SKIP_WITHOUT_TEST_MODELS()                                                                 \
    do {                                                                                           \
        if (!TestModelsInstalled())                                                                \
            GTEST_SKIP() << "assimp-testmodels is not installed (scripts/deps.sh installs it)";    \
    } while (0)

// Runs build/bin/meshout in cwd, standard error interleaved with output.
ToolRun RunMeshout(const std::vector<std::string>& args, const std::string& cwd);
// The lines of text (without their ends).
std::vector<std::string> Lines(const std::string& text);

struct Tn1Entity {
    std::vector<std::pair<std::string, std::string>> pairs;
    std::vector<std::vector<std::string>> vertices; // cells of the rows
    std::vector<std::vector<std::string>> faces;
    std::vector<std::string> faceColumns;
    // The value of key, "" when the entity has none.
    std::string Value(const std::string& key) const;
};

// Every entity of a TN1 file, the header first.
std::vector<Tn1Entity> ReadTn1(const std::string& path);

// A glTF 2.0 scene whose node 0, "Floor", is one triangle (0,0,0),
// (1,0,0), (0,1,0) in metres; extraNodes (JSON objects, comma-separated)
// follow it, and lights is the KHR_lights_punctual list.
std::string GltfScene(const std::string& extraNodes = "", const std::string& lights = "",
                      const std::string& floorExtras = "");
