// The host's image loader: the input loaded as a bitmap file (PNG, TGA, BMP,
// JPEG, ...: the decoder tells them by their bytes), then filtered over the
// whole bitmap and at a corner as the texture conversion samples it.
#include <stb/stb_image.h>

#include <cstdint>

#include "host/bitmapfiles.h"
#include "fuzzharness.h"

namespace {

// Images claiming more pixels than this are not decoded here: a few bytes
// of run-length TGA can claim 4128 x 4300 pixels, which takes the decoder
// seconds under the sanitizers and only measures its speed. The loader's
// own bound (8192 x 8192) is tested with the loader.
constexpr int64_t kLargestFuzzedPixels = int64_t{1} << 20;

bool ClaimsTooManyPixels(const uint8_t* data, size_t size)
{
    int width = 0, height = 0, channels = 0;
    return stbi_info_from_memory(data, static_cast<int>(size), &width, &height, &channels) &&
           static_cast<int64_t>(width) * height > kLargestFuzzedPixels;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (ClaimsTooManyPixels(data, size))
        return 0;
    const std::string path = WriteFuzzFile("texture.img", data, size);
    FileBitmapManager manager;
    BitmapInfo info(path.c_str());
    BitmapLoadStatus status = BITMAP_NOT_FOUND;
    Bitmap* bitmap = manager.Load(&info, &status);
    if (!bitmap)
        return 0;
    BitmapColor64 colour;
    bitmap->SetFilter(BITMAP_FILTER_AREA);
    bitmap->GetFiltered(0.5f, 0.5f, 1.0f, 1.0f, &colour);
    bitmap->SetFilter(BITMAP_FILTER_NEAREST);
    bitmap->GetFiltered(1.0f, 1.0f, 0.0f, 0.0f, &colour);
    bitmap->DeleteThis();
    return 0;
}
