/*
 * Converts the bitmap behind a texture map into a .raw file beside it, holding the image at
 * several power-of-two sizes, smallest first. ConvertTexture locates the bitmap and stops early if
 * the .raw file is newer. Otherwise it loads the bitmap, chooses sizes with ComputeRawSize and
 * writes a header with a level directory, followed by the pixels. The directory is computed before
 * any pixel is written, so WriteHeader and WriteLevel must agree on level sizes and bytes per
 * pixel.
 */
#include "rawtex.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "host/bitmap.h"
#include "host/hostsystem.h"
#include "messages.h"
#include "pathnames.h"
#include "textformat.h"

namespace {

constexpr uint32_t RAW_MAGIC = 0x1BC34912;
constexpr uint32_t RAW_FORMAT_VERSION = 1;
// Four words of header and three words per directory entry; both must change together with what
// WriteHeader puts out, or the offsets go wrong.
constexpr int RAW_HEADER_BYTES = 16;
constexpr int RAW_DIRECTORY_ENTRY_BYTES = 12;
// Each pixel is looked up over a small part of its own area, so every
// level samples the bitmap rather than averaging it.
constexpr float SAMPLE_AREA_FRACTION = 0.05f;
constexpr WORD ALPHA_OPAQUE = 0xFFFF;

const char* const RAW_EXTENSION = ".raw";
const char* const LOAD_ERROR = "Could not load file\n";
const char* const SAVE_ERROR = "Could not save file\n";
const char* const INTERNAL_ERROR = "Internal Error\n";

// The bitmap file behind a texture map name: as given, or found through
// the host's map paths. False when neither exists.
bool FindBitmapFile(std::string& name, FILETIME* created)
{
    WIN32_FIND_DATA found;
    HANDLE search = FindFirstFile(name.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        BitmapInfo info(name.c_str());
        if (!BMMGetFullFilename(&info))
            return false;
        // The caller's name is replaced, so the .raw path and the later load both use the file
        // that was found.
        name = info.Name();
        search = FindFirstFile(name.c_str(), &found);
        if (search == INVALID_HANDLE_VALUE)
            return false;
    }
    FindClose(search);
    *created = found.ftCreationTime;
    return true;
}

// Whether an alpha channel carries information: some pixel not fully
// transparent and some not fully opaque.
bool AlphaIsMixed(BitmapStorage* storage)
{
    // A single half-transparent pixel sets both flags. An image that is opaque throughout, or
    // transparent throughout, sets only one and is stored without alpha.
    bool anyVisible = false, anyTranslucent = false;
    std::vector<BitmapColor64> row(storage->Width());
    for (int y = 0; y < storage->Height() && !(anyVisible && anyTranslucent); ++y) {
        storage->GetLinearPixels(0, y, storage->Width(), row.data());
        for (const BitmapColor64& c : row) {
            anyVisible = anyVisible || c.a != 0;
            anyTranslucent = anyTranslucent || c.a != ALPHA_OPAQUE;
            if (anyVisible && anyTranslucent)
                break;
        }
    }
    return anyVisible && anyTranslucent;
}

// Lowest byte first whatever the machine's byte order: 1 becomes 01 00 00 00.
void PutWord(std::vector<uint8_t>& bytes, uint32_t word)
{
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(static_cast<uint8_t>(word >> shift));
}

bool WriteBytes(FILE* file, const std::vector<uint8_t>& bytes)
{
    return fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
}

// Header and level directory; offsets receives each level's data offset.
bool WriteHeader(FILE* file, const RawTextureSize& size, bool alpha, std::vector<uint32_t>& offsets)
{
    std::vector<uint8_t> bytes;
    PutWord(bytes, RAW_MAGIC);
    PutWord(bytes, RAW_FORMAT_VERSION);
    PutWord(bytes, alpha ? 1 : 0);
    PutWord(bytes, static_cast<uint32_t>(size.levels));
    // Levels follow the directory without padding. For three square levels without alpha, the
    // first offset is 16 + 12 * 3 = 52; levels of 1 and 4 pixels then put the next ones at 55 and
    // 67.
    uint32_t offset = RAW_HEADER_BYTES + RAW_DIRECTORY_ENTRY_BYTES * size.levels;
    uint32_t pixelBytes = alpha ? 4 : 3;
    for (int k = 0; k < size.levels; ++k) {
        int lw = LevelLog2Width(size, k), lh = LevelLog2Height(size, k);
        offsets.push_back(offset);
        PutWord(bytes, offset);
        PutWord(bytes, static_cast<uint32_t>(lw));
        PutWord(bytes, static_cast<uint32_t>(lh));
        OutputDebugString(FormatText("mip %d  %d %d\n", k, 1 << lw, 1 << lh).c_str());
        offset += pixelBytes * (1u << lw) * (1u << lh);
    }
    return WriteBytes(file, bytes);
}

// The pixels of one level, sampled at pixel centres; u and v are summed in
// single precision, step by step.
bool WriteLevel(FILE* file, const Bitmap& bitmap, int width, int height, bool alpha)
{
    float du = 1.0f / width, dv = 1.0f / height;
    std::vector<uint8_t> row;
    // Half a step in, at the centre of the first row: with height 4, v runs 0.125, 0.375, 0.625,
    // 0.875.
    float v = dv / 2;
    for (int y = 0; y < height; ++y) {
        row.clear();
        float u = du / 2;
        for (int x = 0; x < width; ++x) {
            BitmapColor64 c;
            bitmap.GetFiltered(u, v, du * SAMPLE_AREA_FRACTION, dv * SAMPLE_AREA_FRACTION, &c);
            // Keeps the high byte of a 16-bit channel, so 0xFFFF becomes 0xFF and 0x80FF becomes
            // 0x80.
            row.push_back(static_cast<uint8_t>(c.r >> 8));
            row.push_back(static_cast<uint8_t>(c.g >> 8));
            row.push_back(static_cast<uint8_t>(c.b >> 8));
            if (alpha)
                row.push_back(static_cast<uint8_t>(c.a >> 8));
            u += du;
        }
        if (!WriteBytes(file, row))
            return false;
        v += dv;
    }
    return true;
}

bool WriteRawFile(FILE* file, Bitmap& bitmap, const RawTextureSize& size, bool alpha)
{
    std::vector<uint32_t> offsets;
    if (!WriteHeader(file, size, alpha, offsets))
        return false;
    for (int k = 0; k < size.levels; ++k) {
        // Compares the offset promised in the directory with the real position in the file.
        if (static_cast<long>(offsets[k]) != ftell(file))
            ShowTextureError(INTERNAL_ERROR);
        if (!WriteLevel(
                file, bitmap, 1 << LevelLog2Width(size, k), 1 << LevelLog2Height(size, k), alpha))
            return false;
    }
    return true;
}

// Call it after the file is closed. It releases the bitmap, so the caller must not use it again,
// and its 0 serves as ConvertTexture's own result.
int SaveFailed(Bitmap* bitmap, const std::string& rawPath)
{
    ShowTextureError(SAVE_ERROR);
    bitmap->DeleteThis();
    // A partial file would pass for an up-to-date one on the next export.
    remove(rawPath.c_str());
    return 0;
}

} // namespace

// Smallest k with 2^k at least n, capped at RAW_MAX_LOG2_SIZE: below the cap, 100 and 128 give 7
// and 129 gives 8. Any n up to 1 gives 0.
int CeilLog2(int n)
{
    int k = 0;
    while (k < RAW_MAX_LOG2_SIZE && (1 << k) < n)
        ++k;
    return k;
}

RawTextureSize ComputeRawSize(int width, int height)
{
    RawTextureSize size;
    size.lw = CeilLog2(width);
    size.lh = CeilLog2(height);
    // A side that is too short is raised and the long one is never reduced: if the limit were 3,
    // sides of 8 and 2 would become 8 and 5.
    if (size.lh < size.lw - RAW_MAX_SIDE_RATIO_LOG2)
        size.lh = size.lw - RAW_MAX_SIDE_RATIO_LOG2;
    if (size.lw < size.lh - RAW_MAX_SIDE_RATIO_LOG2)
        size.lw = size.lh - RAW_MAX_SIDE_RATIO_LOG2;
    // The short side doubles from 1 pixel up to its full size, which takes its logarithm plus one
    // levels.
    size.levels = std::min(std::min(size.lw, size.lh) + 1, RAW_MAX_LEVELS);
    return size;
}

// Level 0 is the one whose short side is 1 pixel. With lw 8 and lh 6, level 0 is 4 by 1 and level
// 6 is 256 by 64.
int LevelLog2Width(const RawTextureSize& size, int k)
{
    return size.lw - std::min(size.lw, size.lh) + k;
}

int LevelLog2Height(const RawTextureSize& size, int k)
{
    return size.lh - std::min(size.lw, size.lh) + k;
}

std::string RawTexturePath(const std::string& bitmapName)
{
    size_t dot = FindExtensionDot(bitmapName, 0);
    return (dot == std::string::npos ? bitmapName : bitmapName.substr(0, dot)) + RAW_EXTENSION;
}

// Returns 1 when a current .raw file is in place, else 0. A bitmap that cannot be found returns 0
// without a message and leaves rawPath alone; later failures show a box, with rawPath already set.
int ConvertTexture(BitmapTex* texmap, std::string& rawPath)
{
    std::string name = texmap->GetMapName();
    FILETIME bitmapCreated;
    if (!FindBitmapFile(name, &bitmapCreated))
        return 0;
    rawPath = RawTexturePath(name);
    WIN32_FIND_DATA rawFound;
    HANDLE rawSearch = FindFirstFile(rawPath.c_str(), &rawFound);
    bool rawExists = rawSearch != INVALID_HANDLE_VALUE;
    if (rawExists) {
        FindClose(rawSearch);
        // Only a strictly newer .raw file is reused; equal times lead to a rebuild.
        if (CompareFileTime(&bitmapCreated, &rawFound.ftCreationTime) < 0)
            return 1;
    }
    BitmapInfo info(name.c_str());
    BitmapLoadStatus status = BITMAP_NOT_FOUND;
    BitmapManager* manager = TheManager();
    Bitmap* bitmap = manager ? manager->Load(&info, &status) : nullptr;
    if (!bitmap || status != BITMAP_LOADED) {
        ShowTextureError(LOAD_ERROR);
        return 0;
    }
    RawTextureSize size = ComputeRawSize(bitmap->Width(), bitmap->Height());
    BitmapStorage* storage = bitmap->Storage();
    // The cheap tests come first, so pixels are scanned only when there is an alpha channel to
    // judge.
    bool alpha = storage && storage->HasAlpha() && AlphaIsMixed(storage);
    bitmap->SetFilter(BITMAP_FILTER_AREA);
    OutputDebugString(rawExists ? "Raw file out of date.\n" : "Raw file not found.\n");
    OutputDebugString(
        FormatText(alpha ? "Building Alpha %s %d %d  %d %d\n" : "Building %s %d %d  %d %d\n",
                   rawPath.c_str(), bitmap->Width(), bitmap->Height(), 1 << size.lw, 1 << size.lh)
            .c_str());
    // A file written over keeps its old creation time, and the rebuilt
    // texture would still look older than its bitmap on every later export;
    // a new file shows when it was made.
    if (rawExists)
        unlink(rawPath.c_str());
    FILE* file = fopen(rawPath.c_str(), "wb");
    if (!file) {
        ShowTextureError(SAVE_ERROR);
        bitmap->DeleteThis();
        return 0;
    }
    bool written = WriteRawFile(file, *bitmap, size, alpha);
    // fclose stands first so that it runs even after a failed write. Its result counts too, since
    // buffered data may fail to reach the disk only at that point.
    if (fclose(file) != 0 || !written)
        return SaveFailed(bitmap, rawPath);
    bitmap->DeleteThis();
    return 1;
}
