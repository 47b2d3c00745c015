#include "bitmapfiles.h"

#include <stb/stb_image.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>

namespace {

constexpr int RGBA_CHANNELS = 4;
// The most pixels a bitmap file may hold (8192 x 8192). A header may claim
// any size: a 23-byte run-length TGA claiming 46603 x 24081 pixels would
// have the decoder fill gigabytes and spin for minutes.
constexpr int64_t MAX_BITMAP_PIXELS = int64_t{1} << 26;
// An 8-bit channel spread over 16 bits: 0xAB becomes 0xABAB.
constexpr int EIGHT_TO_SIXTEEN = 257;

bool IsRegularFile(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Decodes the file into 16-bit RGBA; false when it cannot be decoded.
bool DecodeImage(const char* path, int* width, int* height, bool* hasAlpha,
                 std::vector<BitmapColor64>* pixels)
{
    int channels = 0;
    // A file claiming no rows or no columns decodes to no pixels at all,
    // which no lookup could read.
    if (!stbi_info(path, width, height, &channels) || *width <= 0 || *height <= 0 ||
        static_cast<int64_t>(*width) * *height > MAX_BITMAP_PIXELS)
        return false;
    bool deep = stbi_is_16_bit(path) != 0;
    void* data =
        deep ? static_cast<void*>(stbi_load_16(path, width, height, &channels, RGBA_CHANNELS))
             : static_cast<void*>(stbi_load(path, width, height, &channels, RGBA_CHANNELS));
    if (!data)
        return false;
    size_t count = static_cast<size_t>(*width) * *height;
    pixels->resize(count);
    for (size_t i = 0; i < count; ++i) {
        WORD c[RGBA_CHANNELS];
        for (int k = 0; k < RGBA_CHANNELS; ++k)
            c[k] =
                deep ? static_cast<const uint16_t*>(data)[i * RGBA_CHANNELS + k]
                     : static_cast<WORD>(static_cast<const uint8_t*>(data)[i * RGBA_CHANNELS + k] *
                                         EIGHT_TO_SIXTEEN);
        (*pixels)[i] = BitmapColor64{c[0], c[1], c[2], c[3]};
    }
    stbi_image_free(data);
    // Grey with alpha has two channels, colour with alpha four.
    *hasAlpha = channels == 2 || channels == 4;
    return true;
}

} // namespace

Bitmap* FileBitmapManager::Load(BitmapInfo* info, BitmapLoadStatus* status)
{
    // Tested separately so that a missing file, or a folder of that name, is told apart from one
    // that cannot be decoded.
    if (!IsRegularFile(info->Name())) {
        *status = BITMAP_NOT_FOUND;
        return nullptr;
    }
    int width = 0, height = 0;
    bool hasAlpha = false;
    std::vector<BitmapColor64> pixels;
    if (!DecodeImage(info->Name(), &width, &height, &hasAlpha, &pixels)) {
        *status = BITMAP_UNREADABLE;
        return nullptr;
    }
    info->SetSize(width, height);
    *status = BITMAP_LOADED;
    ++loadCount_;
    // The caller owns the result and releases it with DeleteThis.
    return new Bitmap(BitmapStorage(width, height, hasAlpha, std::move(pixels)));
}

BOOL FileBitmapManager::GetFullFilename(BitmapInfo* info)
{
    // Names from scene files carry the modelling host's backslashes.
    std::string full = info->Name();
    // Only the part after the last slash of either kind is kept: maps\wood.tga becomes wood.tga,
    // and a name without slashes is used whole.
    size_t slash = full.find_last_of("/\\");
    std::string name = slash == std::string::npos ? full : full.substr(slash + 1);
    // The first folder that holds the file wins, so the order of the map paths matters; info stays
    // unchanged when none does.
    for (const std::string& folder : mapPaths_) {
        std::string candidate = (std::filesystem::path(folder) / name).string();
        if (IsRegularFile(candidate)) {
            info->SetName(candidate.c_str());
            return TRUE;
        }
    }
    return FALSE;
}
