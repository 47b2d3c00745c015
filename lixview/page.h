// The browser viewer: one HTML file that holds the .glb and the viewer's
// three.js modules (base64 in inert script blocks) and needs nothing else
// at view time. It flies a camera with the mouse and keys and switches the
// dimmers on and off by recomposing each atlas page from the static image
// and the dimmer images the .glb carries for it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "level.h"
#include "raster.h"

// The three.js files the page embeds, looked up in the copy's folder.
extern const char* const kThreeFiles[5];

// The page for the .glb; threeDir is the folder of the three.js copy (a
// file missing there ends the program).
std::string BuildPage(const LitLevel& level, const std::vector<uint8_t>& glb, const ViewPoint& view,
                      const std::string& threeDir);

std::string Base64(const std::string& bytes);
