#include "image.h"

#include <cstdio>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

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
void AppendBytes(void* context, void* data, int size)
{
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}
} // namespace

std::vector<uint8_t> EncodePng(const Image& image)
{
    std::vector<uint8_t> png;
    if (image.width <= 0 || image.height <= 0 ||
        !stbi_write_png_to_func(
            AppendBytes, &png, image.width, image.height, 3, image.rgb.data(), image.width * 3))
        ViewFail("cannot encode a %d x %d picture", image.width, image.height);
    return png;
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
