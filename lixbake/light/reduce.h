// From a lit, oversampled grid to the stored light map: the 7 x 7 filter
// (a box for oversampling, a Gaussian for smoothing), the light statistics,
// the MEAT halving of large grids, the fill of the lixels outside the face,
// the clamp and the one-byte (or three-float) conversion, and the binary
// data entries of the static and dimmer maps.
#pragma once

#include <vector>

#include "lightmap.h"
#include "tablelib.h"
#include "world.h"

// The filter's neighbourhood: kKernelSize x kKernelSize fine lixels around
// the kept one.
constexpr int kKernelRadius = 3;
constexpr int kKernelSize = 2 * kKernelRadius + 1;
// Largest side of a grid kept in MEAT mode; larger grids are halved.
constexpr int kMaxMeatSide = 256;
// A colour component times the light multiplier is clamped to this.
constexpr float kMaxLixelLight = 240.0f;
// Bytes of one lixel of a colour map: red, green, blue as 32-bit floats.
constexpr int kColorLixelBytes = 12;

// Weights of the filter: element (i, j) at kKernelSize * i + j for offsets
// i - kKernelRadius and j - kKernelRadius from the centre.
// Taps lists those of non-zero weight in the order of Weights (offset i
// before j), which are all the filter reads: a zero weight adds nothing.
struct SmoothingKernel {
    float Weights[kKernelSize * kKernelSize] = {};
    int Taps = 0;
    int TapI[kKernelSize * kKernelSize] = {};
    int TapJ[kKernelSize * kKernelSize] = {};
    float TapWeight[kKernelSize * kKernelSize] = {};
};

// Smallest and largest reduced lixel colour, per component.
struct LightRange {
    Vec3 Min{1e30, 1e30, 1e30};
    Vec3 Max{-1e30, -1e30, -1e30};
};

// A box covering the oversampled cell (smoothing below 0.001), else a
// Gaussian of width smoothing that ignores the oversampling.
void BuildSmoothingKernel(float smoothing, int oversampling, SmoothingKernel& kernel);

// Filters the fine grid of map down by oversampling each way, widening
// range to every kept lixel colour; in MEAT mode then halves the grid while
// a side is above kMaxMeatSide.
void ReduceLightMap(LightMap& map, const SmoothingKernel& kernel, int oversampling, int meatMode,
                    LightRange& range);
// One MEAT halving: each lixel the average of the 2 x 2 lixels under it.
void HalveLightMap(LightMap& map);

// Gives the Outside lixels the colours of their neighbours along the row,
// and rows with no lixel of the face those of the row above (or the first
// such row); they become Near.
void FillOutsideLixels(LightMap& map);
// Clamps each component to kMaxLixelLight / multiplier and to 0, blacks
// out the Outside lixels and keeps the others as the map's small lixels.
void ClampLixelColors(LightMap& map, float multiplier);
// Fills the Outside lixels and makes one byte per lixel from the length of
// its colour times multiplier (0 only for a lixel left Outside, else 1 to
// 255); largest gets the largest byte.
std::vector<unsigned char> MakeByteMap(LightMap& map, float multiplier, int& largest);
// Blacks out the Outside lixels of a dimmer map and returns the others as
// small lixels; their number must be the NumSmallLixels of the face's Map.
SmallLixelArray MakeDimmerSmallLixels(LixelArray& lixels, const LightMap& Map);
// Fills the Outside lixels and makes the colour map's bytes: red, green,
// blue of each lixel as little-endian floats.
std::vector<unsigned char> MakeColorMap(LightMap& map);

// The bytes of a face's maps, made from its lixels before they are stored,
// so that the heavy part of storing can run anywhere and only the entries
// are made in face order.
struct FaceMapBytes {
    int Made = 0;                      // 1 once made
    int ColorMap = 0;                  // 1: Static is a MEAT colour map
    std::vector<unsigned char> Static; // the byte map, or the colour map in MEAT mode
    struct DimmerMap {
        int Dimmer;
        std::vector<unsigned char> Bytes;
        SmallLixelArray Small;
    };
    std::vector<DimmerMap> Dimmers; // the dimmer maps with a lixel above 0, in order
};

// Clamps map (keeping its small lixels) and makes its byte map and those of
// the dimmer maps on its grid, dropping dimmer maps that are all zero;
// releases the lixels of both.
FaceMapBytes MakeFaceMapBytes(LightMap& map, FaceDimmerLixels& dimmers, float multiplier);
// MEAT mode: the colour map of map; releases its lixels.
FaceMapBytes MakeMeatMapBytes(LightMap& map);
// Stores bytes made for face (whose Map is in the store) as binary data
// entries, static map first, and enters its dimmer maps and their small
// lixels.
void StoreMapBytes(World& world, int face, FaceMapBytes& made, TR_BinaryTable* handle);

// Stores the byte map and the dimmer maps of face (its Map holds the lit
// lixels, dimmers its dimmer lixels on the same grid) as binary data
// entries, static map first; keeps the small lixels; releases the lixels.
void StoreFaceMaps(World& world, int face, FaceDimmerLixels& dimmers, TR_BinaryTable* handle);
// MEAT mode: stores the colour map of face and sets its MeatBin.
void StoreMeatMap(World& world, int face, TR_BinaryTable* handle);
