// Packing light maps side by side, and the atlas and dimmer sheets drawn
// from them.
#pragma once

#include <vector>

#include "image.h"
#include "level.h"
#include "shade.h"

struct PackSize {
    int width = 0;
    int height = 0;
};

// Where one map went: page, and its top-left lixel there (page -1 for an
// empty map).
struct PackPlace {
    int page = -1;
    int x = 0;
    int y = 0;
};

struct PackResult {
    std::vector<PackPlace> places; // one per size, in the order given
    std::vector<PackSize> pages;   // the size of every page used
};

// Shelf packing, tallest maps first (ties in the order given), gap lixels
// between maps, pages pageWidth wide and at most maxHeight tall (a map
// taller or wider than a page gets a page of its own size).
PackResult PackMaps(const std::vector<PackSize>& sizes, int pageWidth, int maxHeight, int gap);

// A page width that gives maps of this total area a squarish page.
int SheetWidth(const std::vector<PackSize>& sizes, int gap, int limit);

struct SheetSettings {
    int scale = 4;       // pixels per lixel
    bool labels = false; // face numbers drawn on the maps
};

// Every face's shown map at its true lixel size times scale, on one sheet.
Image DrawAtlasSheet(const std::vector<ShownMap>& maps, const SheetSettings& settings);
// Every dimmer map, tinted by its dimmer, on one sheet.
Image DrawDimmerSheet(const LitLevel& level, const SheetSettings& settings);

// Draws the decimal number with its top-left corner at (x, y), each font
// dot dot pixels wide; clipped to the image.
void DrawNumber(Image& image, int x, int y, int number, int dot, const uint8_t color[3]);
