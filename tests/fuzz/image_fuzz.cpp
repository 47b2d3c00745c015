// The host's image loader: the input loaded as a bitmap file (PNG, TGA, BMP,
// JPEG, ...: the decoder tells them by their bytes), then filtered over the
// whole bitmap and at a corner as the texture conversion samples it.
#include "host/bitmapfiles.h"
#include "fuzzharness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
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
