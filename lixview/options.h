// lixview's command line.
#pragma once

#include <string>
#include <vector>

#include "raster.h"

constexpr const char* kLixviewVersion = TOOLCHAIN_VERSION;

// The outputs, each on unless left out.
enum Output { OUT_ATLAS, OUT_DIMMERS, OUT_VIEW, OUT_PLAN, OUT_GLB, OUT_HTML, OUTPUT_KINDS };

struct ViewOptions {
    std::string input;
    std::string outDir; // "" = beside the input
    bool outputs[OUTPUT_KINDS] = {true, true, true, true, true, true};
    int atlasScale = 4;
    bool labels = false;
    bool autoView = false; // the automatic viewpoint even when the level has a camera
    int width = 960, height = 540;
    int planSize = 1024;
    bool eyeGiven = false, directionGiven = false, fovGiven = false;
    ViewVec eye, direction;
    double fieldOfView = 70;
    std::string dimmers = "all"; // "all", "none" or a comma list of names or numbers
    double multiplier = 512;     // MEAT colour maps: lixbake's light multiplier
    std::string threeDir;        // where the viewer's three.js copy is ("" = beside the program)
};

// What the command line asks for.
enum ParseResult { PARSE_RUN, PARSE_HELP, PARSE_VERSION };

// Parses argv; a bad option or value ends the program (ViewFail) naming it.
ParseResult ParseViewOptions(int argc, char** argv, ViewOptions& options);
void PrintViewUsage();

// The output path of one kind for the input's name in the chosen directory.
std::string OutputPath(const ViewOptions& options, Output kind);
// The dimmers switched on by the dimmers option; a name or number that is
// no dimmer of the level ends the program.
std::vector<bool> DimmerSwitchesFor(const std::string& text, const std::vector<std::string>& names);
