// Pictures: r g b bytes, row by row from the top, written as PNG (libpng).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;

    Image() = default;
    Image(int w, int h, uint8_t r, uint8_t g, uint8_t b);
    uint8_t* At(int x, int y) { return rgb.data() + (size_t(y) * width + x) * 3; }
    const uint8_t* At(int x, int y) const { return rgb.data() + (size_t(y) * width + x) * 3; }
};

std::vector<uint8_t> EncodePng(const Image& image);
// A PNG of width x height pixels of channels bytes each (1: grey, 3: rgb).
std::vector<uint8_t> EncodePng(int width, int height, int channels, const uint8_t* data);

// Writes the bytes under a temporary name beside path, then renames it to
// path, so that a failed run never leaves half a file; failures end the
// program (ViewFail).
void WriteWholeFile(const std::string& path, const std::string& bytes);
void WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes);
