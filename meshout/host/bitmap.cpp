/*
 * Implements pixel access and filtered lookup for in-memory bitmaps, plus the shortcuts to the
 * host's bitmap manager. A filtered lookup turns its 0..1 rectangle into pixel coordinates, cuts
 * it to the bitmap, then either takes one pixel or sums the covered ones by area and divides by
 * the total weight.
 */
#include "bitmap.h"

#include <algorithm>
#include <cmath>

#include "hostsystem.h"

namespace {

struct ChannelSums {
    double r = 0, g = 0, b = 0, a = 0, weight = 0;
    void Add(const BitmapColor64& c, double w)
    {
        r += c.r * w;
        g += c.g * w;
        b += c.b * w;
        a += c.a * w;
        weight += w;
    }
};

// weight must not be zero; GetFiltered calls this only for a span with some area.
WORD RoundChannel(double sum, double weight)
{
    long value = std::lround(sum / weight);
    return static_cast<WORD>(std::clamp(value, 0L, 65535L));
}

// The covered span [lo, hi) of pixel coordinates, cut to [0, size).
void ClampSpan(double& lo, double& hi, int size)
{
    lo = std::clamp(lo, 0.0, static_cast<double>(size));
    hi = std::clamp(hi, 0.0, static_cast<double>(size));
}

// The clamp matters at the far edge: in a bitmap 4 wide, coordinate 4.0 (u = 1) would be index 4
// and becomes 3.
int PixelIndex(double coordinate, int size)
{
    return std::clamp(static_cast<int>(std::floor(coordinate)), 0, size - 1);
}

} // namespace

BitmapStorage::BitmapStorage(int width, int height, bool hasAlpha,
                             std::vector<BitmapColor64> pixels)
    : width_(width), height_(height), hasAlpha_(hasAlpha), pixels_(std::move(pixels))
{}

int BitmapStorage::GetLinearPixels(int x, int y, int count, BitmapColor64* out) const
{
    // All or nothing: a run that sticks out is not shortened, and out stays untouched.
    if (x < 0 || y < 0 || y >= height_ || count < 0 || x + count > width_)
        return 0;
    std::copy_n(&pixels_[static_cast<size_t>(y) * width_ + x], count, out);
    return 1;
}

int Bitmap::GetFiltered(float u, float v, float du, float dv, BitmapColor64* out) const
{
    int w = Width(), h = Height();
    double cx = static_cast<double>(u) * w, cy = static_cast<double>(v) * h;
    double x0 = cx - 0.5 * du * w, x1 = cx + 0.5 * du * w;
    double y0 = cy - 0.5 * dv * h, y1 = cy + 0.5 * dv * h;
    ClampSpan(x0, x1, w);
    ClampSpan(y0, y1, h);
    // The span is empty when du or dv is 0 or the rectangle lies outside the bitmap. The lookup
    // then takes the pixel under the centre, or the nearest border pixel, without wrapping round.
    if (filter_ != BITMAP_FILTER_AREA || x1 <= x0 || y1 <= y0) {
        *out = storage_.Pixel(PixelIndex(cx, w), PixelIndex(cy, h));
        return 1;
    }
    ChannelSums sums;
    for (int py = PixelIndex(y0, h); py < h && py < y1; ++py) {
        double wy = std::min(y1, py + 1.0) - std::max(y0, static_cast<double>(py));
        for (int px = PixelIndex(x0, w); px < w && px < x1; ++px) {
            // The part of this pixel's width inside the span. With w = 4, u = 0.375 and du = 0.5
            // the span is 0.5 to 2.5, so pixels 0, 1 and 2 weigh 0.5, 1 and 0.5.
            double wx = std::min(x1, px + 1.0) - std::max(x0, static_cast<double>(px));
            if (wx > 0 && wy > 0)
                sums.Add(storage_.Pixel(px, py), wx * wy);
        }
    }
    out->r = RoundChannel(sums.r, sums.weight);
    out->g = RoundChannel(sums.g, sums.weight);
    out->b = RoundChannel(sums.b, sums.weight);
    out->a = RoundChannel(sums.a, sums.weight);
    return 1;
}

BitmapManager* TheManager()
{
    HostSystem* system = GetHostSystem();
    return system ? system->GetBitmapManager() : nullptr;
}

BOOL BMMGetFullFilename(BitmapInfo* info)
{
    BitmapManager* manager = TheManager();
    return manager ? manager->GetFullFilename(info) : FALSE;
}
