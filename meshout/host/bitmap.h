// Bitmaps as the host's bitmap manager hands them out: 16-bit-per-channel
// pixels, an alpha flag, filtered lookups, and the resolution of bitmap
// names through the host's map paths.
#pragma once

#include <string>
#include <vector>

#include "hosttypes.h"

struct BitmapColor64 {
    WORD r = 0;
    WORD g = 0;
    WORD b = 0;
    WORD a = 0;
};

// Load results.
typedef int BitmapLoadStatus;
constexpr BitmapLoadStatus BITMAP_LOADED = 0;
constexpr BitmapLoadStatus BITMAP_NOT_FOUND = 1;
constexpr BitmapLoadStatus BITMAP_UNREADABLE = 2;

// Lookup filters of Bitmap::SetFilter.
constexpr UINT BITMAP_FILTER_NEAREST = 0;
constexpr UINT BITMAP_FILTER_AREA = 2;

// Names a bitmap file and, once loaded, its size.
class BitmapInfo {
public:
    BitmapInfo() = default;
    explicit BitmapInfo(const char* name) : name_(name ? name : "") {}
    const char* Name() const { return name_.c_str(); }
    void SetName(const char* name) { name_ = name ? name : ""; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    void SetSize(int width, int height)
    {
        width_ = width;
        height_ = height;
    }

private:
    std::string name_;
    int width_ = 0;
    int height_ = 0;
};

// The pixels of a bitmap, rows from the top.
class BitmapStorage {
public:
    BitmapStorage(int width, int height, bool hasAlpha, std::vector<BitmapColor64> pixels);
    int Width() const { return width_; }
    int Height() const { return height_; }
    BOOL HasAlpha() const { return hasAlpha_; }
    // Copies count pixels of row y from column x; 0 when they are not all
    // inside the bitmap.
    int GetLinearPixels(int x, int y, int count, BitmapColor64* out) const;
    const BitmapColor64& Pixel(int x, int y) const
    {
        return pixels_[static_cast<size_t>(y) * width_ + x];
    }

private:
    int width_;
    int height_;
    bool hasAlpha_;
    std::vector<BitmapColor64> pixels_;
};

class Bitmap {
public:
    explicit Bitmap(BitmapStorage storage) : storage_(std::move(storage)) {}
    int Width() const { return storage_.Width(); }
    int Height() const { return storage_.Height(); }
    BitmapStorage* Storage() { return &storage_; }
    void SetFilter(UINT filter) { filter_ = filter; }
    // Colour over the rectangle of size du x dv centred on (u, v), all in
    // 0..1 across the bitmap (v = 0 at the top): with BITMAP_FILTER_AREA the
    // area-weighted mean of the pixels it covers, otherwise the pixel under
    // (u, v). Always 1.
    int GetFiltered(float u, float v, float du, float dv, BitmapColor64* out) const;
    // Releases the bitmap.
    void DeleteThis() { delete this; }

private:
    BitmapStorage storage_;
    UINT filter_ = BITMAP_FILTER_NEAREST;
};

class BitmapManager {
public:
    virtual ~BitmapManager() = default;
    // Loads the bitmap that info names and records its size in info; null
    // with *status set when it cannot be loaded.
    virtual Bitmap* Load(BitmapInfo* info, BitmapLoadStatus* status) = 0;
    // Finds the file that info names through the map paths and stores the
    // found full name in info; FALSE when there is none.
    virtual BOOL GetFullFilename(BitmapInfo* info) = 0;
};

// The bitmap manager of the running host (null when there is none).
BitmapManager* TheManager();
// GetFullFilename of the host's bitmap manager; FALSE without one.
BOOL BMMGetFullFilename(BitmapInfo* info);
