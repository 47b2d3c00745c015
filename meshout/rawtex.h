// Conversion of bitmap textures into .raw files: a chain of power-of-two
// mip levels of 8-bit RGB or RGBA pixels, from the smallest level to the
// largest, placed next to the bitmap and rebuilt only when older than it.
#pragma once

#include <string>

#include "host/scene.h"

// Limits of the .raw layout.
constexpr int RAW_MAX_LOG2_SIZE = 10;      // at most 1024 pixels a side
constexpr int RAW_MAX_SIDE_RATIO_LOG2 = 3; // at most 8 : 1
constexpr int RAW_MAX_LEVELS = 9;

// Sizes of a .raw file made from a bitmap.
struct RawTextureSize {
    int lw;     // log2 of the full width
    int lh;     // log2 of the full height
    int levels; // number of levels stored
};

// Smallest k with 2^k >= n, at most RAW_MAX_LOG2_SIZE (0 for n <= 1).
int CeilLog2(int n);
// Full size and level count for a bitmap of width x height.
RawTextureSize ComputeRawSize(int width, int height);
// log2 of the width and height of level k (0 = the smallest).
int LevelLog2Width(const RawTextureSize& size, int k);
int LevelLog2Height(const RawTextureSize& size, int k);
// The .raw name of a bitmap: the file name's extension replaced by ".raw",
// or ".raw" appended when the file name has none.
std::string RawTexturePath(const std::string& bitmapName);
// Makes sure an up-to-date .raw file exists for the bitmap texture and puts
// its full path in rawPath: 1 when it does (reused or written), 0 when
// there is none (the bitmap is missing, or loading or writing failed, with
// a message shown for the latter two).
int ConvertTexture(BitmapTex* texmap, std::string& rawPath);
