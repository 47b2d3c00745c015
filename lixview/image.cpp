#include "image.h"

#include <cstdio>

#include <csetjmp>

#include <png.h>

#include "viewfail.h"

Image::Image(int w, int h, uint8_t r, uint8_t g, uint8_t b) : width(w), height(h)
{
    rgb.resize(size_t(w) * h * 3);
    for (size_t i = 0; i < rgb.size(); i += 3) {
        rgb[i] = r;
        rgb[i + 1] = g;
        rgb[i + 2] = b;
    }
}

namespace {

// zlib's level 3: close to the default's size on light maps at a fraction
// of its time (atlas pages of millions of lixels are encoded on every run).
constexpr int kPngCompression = 3;

void AppendBytes(png_structp png, png_bytep data, png_size_t size)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}

void FlushNothing(png_structp) {}

// Writes the rows through libpng; false when libpng reports a fault (it
// returns through longjmp, so nothing here owns memory across the writes).
bool WritePng(std::vector<uint8_t>* out, int width, int height, int channels, const uint8_t* data)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, out, AppendBytes, FlushNothing);
    png_set_compression_level(png, kPngCompression);
    // Rows of a light map are like the rows above them; trying every filter
    // on every row costs more time than it saves bytes.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_set_IHDR(png, info, width, height, 8,
                 channels == 1 ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; y++)
        png_write_row(png, data + size_t(y) * width * channels);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

std::vector<uint8_t> EncodePng(int width, int height, int channels, const uint8_t* data)
{
    std::vector<uint8_t> png;
    if (width <= 0 || height <= 0 || !WritePng(&png, width, height, channels, data))
        ViewFail("cannot encode a %d x %d picture", width, height);
    return png;
}

std::vector<uint8_t> EncodePng(const Image& image)
{
    return EncodePng(image.width, image.height, 3, image.rgb.data());
}

void WriteWholeFile(const std::string& path, const std::string& bytes)
{
    std::string temporary = path + ".part";
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file)
        ViewFail("%s: cannot create the file", temporary.c_str());
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    written = std::fclose(file) == 0 && written;
    if (!written) {
        std::remove(temporary.c_str());
        ViewFail("%s: cannot write the file", temporary.c_str());
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        ViewFail("%s: cannot rename %s to it", path.c_str(), temporary.c_str());
    }
}

void WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    WriteWholeFile(path, std::string(bytes.begin(), bytes.end()));
}
