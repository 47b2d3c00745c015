/*
 * Turns a face's lit fine grid into the bytes and small lixels that are stored for it. A reduction
 * first filters the grid and records the colour range, a conversion then makes byte or float maps,
 * and a last step appends them as binary entries and updates the world's lists and counters.
 * Coverage steers each stage: Outside lixels stay out of the means and the small lixels until the
 * fill turns them into Near ones. Whatever needs the face's own lixels must therefore run before
 * the fill. Making bytes works only on the map and dimmer lixels passed in, while storing them
 * changes the shared world.
 */
#include "reduce.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "layout.h"
#include "lixassert.h"

namespace {

// Smoothing widths below this leave the plain oversampling box.
constexpr float kMinSmoothing = 0.001f;
constexpr int kMaxByte = 255;

// The filtered colour of the kept lixel at fine column k, row r (not
// Outside): the weighted mean of its neighbourhood's lixels that are not
// Outside, or its own colour when no weight counts.
Vec3 FilteredColor(const LightMap& map, const SmoothingKernel& kernel, int k, int r)
{
    Vec3 sum;
    float weights = 0;
    // The centre tap of a Gaussian, or of a box with oversampling of at least 1, weighs 1 and its
    // lixel is not Outside, so this normally turns true; it keeps the division below from meeting
    // a zero sum.
    bool positive = false;
    for (int t = 0; t < kernel.Taps; t++) {
        int column = k + kernel.TapI[t];
        int row = r + kernel.TapJ[t];
        // Taps past the grid's edge are dropped, not clamped to it, and the mean is taken over the
        // weights that remain. A 3 x 3 box at column 0, row 0 counts four taps at most and divides
        // by their weight, so edges do not darken.
        if (column < 0 || column >= map.SamplesU || row < 0 || row >= map.SamplesV)
            continue;
        const Lixel& fine = map.Lixels[row * map.SamplesU + column];
        if (fine.Coverage == Outside)
            continue;
        float w = kernel.TapWeight[t];
        weights += w;
        sum = sum + fine.Color * w;
        if (w > 0)
            positive = true;
    }
    if (!positive)
        return map.Lixels[r * map.SamplesU + k].Color;
    return sum / weights;
}

// The colour the fine lixel (fineK, fineR) keeps: black when Outside, else
// filtered, widening range.
Vec3 KeptColor(const LightMap& map, const SmoothingKernel& kernel, int fineK, int fineR,
               LightRange& range)
{
    // Returning before the range is widened keeps the black of Outside lixels from pulling the
    // minimum down to 0.
    if (map.Lixels[size_t(fineR) * map.SamplesU + fineK].Coverage == Outside)
        return Vec3();
    Vec3 color = FilteredColor(map, kernel, fineK, fineR);
    range.Min.MinWith(color);
    range.Max.MaxWith(color);
    return color;
}

// Reduction by oversampling each way into a new, smaller grid.
void FilterDown(LightMap& map, const SmoothingKernel& kernel, int oversampling, LightRange& range)
{
    // The division rounds down, so fine columns or rows beyond a whole multiple of oversampling
    // get no kept lixel.
    int samplesU = map.SamplesU / oversampling;
    int samplesV = map.SamplesV / oversampling;
    LixelArray reduced(size_t(samplesU) * samplesV);
    for (int r = 0; r < samplesV; r++) {
        for (int k = 0; k < samplesU; k++) {
            // The kept lixel is the first of its cell, and the kernel is centred on it, not on the
            // cell. With oversampling 2, k = 3 sits at fine column 6 and the box reads columns 5
            // to 7; k = 4 reads 7 to 9, so neighbours share a column.
            int fineK = k * oversampling;
            int fineR = r * oversampling;
            Lixel& kept = reduced[size_t(r) * samplesU + k];
            // Copies everything but the colour, such as position and coverage, from the fine
            // lixel; the colour is replaced at once by the filtered one.
            kept = map.Lixels[size_t(fineR) * map.SamplesU + fineK];
            kept.Color = KeptColor(map, kernel, fineK, fineR, range);
        }
    }
    // The sizes change only after the loops, because the filter indexes the fine grid through
    // map.SamplesU and map.SamplesV.
    map.SamplesU = samplesU;
    map.SamplesV = samplesV;
    map.NumSamples = samplesU * samplesV;
    map.Lixels.swap(reduced);
}

// Without oversampling every lixel is kept: the filter reads the unfiltered
// colours of its neighbours, so the new colours wait in a row buffer until
// the rows the filter still reads are done.
void FilterInPlace(LightMap& map, const SmoothingKernel& kernel, LightRange& range)
{
    const int rows = map.SamplesV, columns = map.SamplesU;
    // The filter of row r reads rows r - 3 to r + 3, so the new colours of rows r - 3 to r must
    // all wait: four rows.
    constexpr int kPending = kKernelRadius + 1;
    std::vector<Vec3> pending(size_t(kPending) * columns);
    auto flush = [&](int r) {
        Lixel* row = map.Lixels.data() + size_t(r) * columns;
        const Vec3* colors = pending.data() + size_t(r % kPending) * columns;
        for (int k = 0; k < columns; k++)
            row[k].Color = colors[k];
    };
    for (int r = 0; r < rows; r++) {
        // Row r - kPending is no longer read by the filter of row r.
        if (r >= kPending)
            flush(r - kPending);
        // Row r takes the slot that row r - 4 had, so the flush above must come first or that
        // row's colours would be overwritten before they reach the map.
        Vec3* colors = pending.data() + size_t(r % kPending) * columns;
        for (int k = 0; k < columns; k++)
            colors[k] = KeptColor(map, kernel, k, r, range);
    }
    // Writes the rows still waiting. With 10 rows the loop has flushed 0 to 5 and this does 6 to
    // 9; with fewer than four rows it does them all.
    for (int r = rows - kPending < 0 ? 0 : rows - kPending; r < rows; r++)
        flush(r);
}

// The lixels that are not Outside: the small lixels a map keeps.
size_t LixelsOfFace(const LixelArray& lixels)
{
    size_t count = 0;
    for (const Lixel& lixel : lixels)
        count += lixel.Coverage != Outside ? 1 : 0;
    return count;
}

void ReleaseLixels(LixelArray& lixels)
{
    // The temporary takes over the storage and frees it at the end of the statement, leaving the
    // array empty.
    LixelArray().swap(lixels);
}

// Rows of a map: the lixels of row r.
Lixel* Row(LightMap& map, int r)
{
    return map.Lixels.data() + size_t(r) * map.SamplesU;
}

// Step 1 of the fill within one row; false when the row has no lixel of
// the face.
bool FillRow(Lixel* row, int count)
{
    int first = 0;
    while (first < count && row[first].Coverage == Outside)
        first++;
    if (first == count)
        return false;
    // Starting from the first lixel of the face gives the ones before it a colour too. With A and
    // B on the face, the row (-, -, A, -, B, -) becomes (A, A, A, A, B, B).
    Vec3 left = row[first].Color;
    for (int k = 0; k < count; k++) {
        if (row[k].Coverage != Outside) {
            left = row[k].Color;
            continue;
        }
        row[k].Coverage = Near;
        row[k].Color = left;
    }
    return true;
}

void AppendFloat(std::vector<unsigned char>& bytes, float value)
{
    // Shifting the bits out gives the same byte order on any host: 1.0f is 0x3F800000 and becomes
    // 00 00 80 3F.
    std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; i++)
        bytes.push_back(static_cast<unsigned char>(bits >> (8 * i)));
}

} // namespace

// Weights are not normalised, since the filter divides by the sum of those it used. Index i is the
// column offset and j the row offset.
void BuildSmoothingKernel(float smoothing, int oversampling, SmoothingKernel& kernel)
{
    for (int i = 0; i < kKernelSize; i++) {
        for (int j = 0; j < kKernelSize; j++) {
            float w;
            if (smoothing < kMinSmoothing) {
                // Oversampling 2 keeps i from 2 to 4, offsets -1 to 1, a 3 x 3 box; oversampling 1
                // keeps the centre alone, which leaves colours unchanged.
                bool inI = kKernelRadius - oversampling < i && i < kKernelRadius + oversampling;
                bool inJ = kKernelRadius - oversampling < j && j < kKernelRadius + oversampling;
                w = inI && inJ ? 1.0f : 0.0f;
            } else {
                // With smoothing 1 the direct neighbour weighs exp(-0.5), about 0.61, and the
                // corner exp(-9), about 0.0001. For narrow widths the far weights round to 0 as
                // floats and get no tap.
                double di = i - kKernelRadius;
                double dj = j - kKernelRadius;
                w = static_cast<float>(
                    std::exp(-(di * di + dj * dj) / (2.0 * smoothing * smoothing)));
            }
            kernel.Weights[kKernelSize * i + j] = w;
        }
    }
    // Restarting the count lets a kernel be built again; older entries past Taps are not read.
    kernel.Taps = 0;
    for (int i = 0; i < kKernelSize; i++)
        for (int j = 0; j < kKernelSize; j++) {
            float w = kernel.Weights[kKernelSize * i + j];
            if (w == 0)
                continue;
            kernel.TapI[kernel.Taps] = i - kKernelRadius;
            kernel.TapJ[kernel.Taps] = j - kKernelRadius;
            kernel.TapWeight[kernel.Taps] = w;
            kernel.Taps++;
        }
}

// The kernel must have been built for the same oversampling. The range is taken from the filtered
// colours, before any halving.
void ReduceLightMap(LightMap& map, const SmoothingKernel& kernel, int oversampling, int meatMode,
                    LightRange& range)
{
    if (oversampling == 1)
        FilterInPlace(map, kernel, range);
    else
        FilterDown(map, kernel, oversampling, range);
    if (!meatMode)
        return;
    map.Halvings = 0;
    // Both sides halve together even if only one is too long: 1000 x 300 becomes 500 x 150, then
    // 250 x 75, with Halvings at 2.
    while (map.SamplesU > kMaxMeatSide || map.SamplesV > kMaxMeatSide) {
        map.Halvings++;
        HalveLightMap(map);
    }
}

void HalveLightMap(LightMap& map)
{
    // Odd sides round up so that the last column or row is kept: 5 columns become 3, the third
    // made from column 4 alone.
    int samplesU = (map.SamplesU + 1) / 2;
    int samplesV = (map.SamplesV + 1) / 2;
    LixelArray halved(size_t(samplesU) * samplesV);
    for (int r = 0; r < samplesV; r++) {
        for (int k = 0; k < samplesU; k++) {
            Lixel& lixel = halved[size_t(r) * samplesU + k];
            // The first of the four is always inside the grid, as 2 * k is at most SamplesU - 1;
            // it supplies the fields not set below.
            lixel = map.Lixels[size_t(2 * r) * map.SamplesU + 2 * k];
            Vec3 sum;
            int count = 0;
            bool anyNear = false;
            for (int dx = 0; dx < 2; dx++) {
                for (int dy = 0; dy < 2; dy++) {
                    int column = 2 * k + dx;
                    int row = 2 * r + dy;
                    if (column >= map.SamplesU || row >= map.SamplesV)
                        continue;
                    const Lixel& old = map.Lixels[size_t(row) * map.SamplesU + column];
                    if (old.Coverage == Outside)
                        continue;
                    sum = sum + old.Color;
                    count++;
                    anyNear = anyNear || old.Coverage == Near;
                }
            }
            // Dividing by the lixels counted, not by 4, keeps the face's border bright: one Inside
            // lixel beside three Outside ones passes on its full colour and stays Inside. A single
            // Near one makes the result Near.
            lixel.Color = count ? sum / count : Vec3();
            lixel.Coverage = count == 0 ? Outside : (anyNear ? Near : Inside);
        }
    }
    map.SamplesU = samplesU;
    map.SamplesV = samplesV;
    map.NumSamples = samplesU * samplesV;
    map.Lixels.swap(halved);
}

void FillOutsideLixels(LightMap& map)
{
    std::vector<char> rowOfFace(map.SamplesV, 0);
    bool any = false;
    for (int r = 0; r < map.SamplesV; r++) {
        rowOfFace[r] = FillRow(Row(map, r), map.SamplesU);
        any = any || rowOfFace[r];
    }
    // A grid without any lixel of the face stays Outside throughout; the return also guarantees
    // that the search below ends.
    if (!any)
        return;
    int first = 0;
    while (!rowOfFace[first])
        first++;
    int above = -1;
    for (int r = 0; r < map.SamplesV; r++) {
        if (rowOfFace[r]) {
            above = r;
            continue;
        }
        // The source row was completed by the first pass, so each of its lixels has a colour to
        // copy. Rows above the first row of the face have nothing above them and take that row.
        const Lixel* source = Row(map, above >= 0 ? above : first);
        Lixel* row = Row(map, r);
        for (int k = 0; k < map.SamplesU; k++) {
            row[k].Coverage = Near;
            row[k].Color = source[k].Color;
        }
    }
}

void ClampLixelColors(LightMap& map, float multiplier)
{
    // The limit is in units before the multiplier: with multiplier 2 it is 120, so a component of
    // 150 becomes 120 and one of -5 becomes 0.
    float limit = kMaxLixelLight / multiplier;
    map.SmallLixels.clear();
    map.SmallLixels.reserve(LixelsOfFace(map.Lixels));
    for (Lixel& lixel : map.Lixels) {
        if (lixel.Coverage == Outside) {
            lixel.Color = Vec3();
            continue;
        }
        for (int c = 0; c < 3; c++) {
            float x = lixel.Color[c];
            // Written so that a NaN (light beyond float range) saturates
            // instead of reaching the byte conversion.
            if (!(x * multiplier <= kMaxLixelLight))
                x = limit;
            if (x < 0)
                x = 0;
            lixel.Color[c] = x;
        }
        // Small lixels are kept in grid order with clamped but unmultiplied colours.
        map.SmallLixels.push_back({lixel.Position, lixel.Color});
    }
    map.NumSmallLixels = static_cast<int>(map.SmallLixels.size());
}

std::vector<unsigned char> MakeByteMap(LightMap& map, float multiplier, int& largest)
{
    FillOutsideLixels(map);
    std::vector<unsigned char> bytes(map.Lixels.size());
    largest = 0;
    for (size_t i = 0; i < map.Lixels.size(); i++) {
        const Lixel& lixel = map.Lixels[i];
        int b = 0;
        if (lixel.Coverage != Outside) {
            // A length of 37.9 after the multiplier gives 37, 0.2 gives 1 and 300 gives 255. Since
            // the fill has run, byte 0 appears only when the whole grid is Outside.
            float v = lixel.Color.Len() * multiplier;
            // Dimmer maps are not clamped first, so a NaN can arrive here:
            // it saturates like any light too bright to count.
            b = !(v <= kMaxByte) ? kMaxByte : (v < 1 ? 1 : static_cast<int>(std::floor(v)));
        }
        bytes[i] = static_cast<unsigned char>(b);
        if (b > largest)
            largest = b;
    }
    return bytes;
}

SmallLixelArray MakeDimmerSmallLixels(LixelArray& lixels, const LightMap& Map)
{
    SmallLixelArray small;
    small.reserve(LixelsOfFace(lixels));
    int num = 0;
    for (Lixel& lixel : lixels) {
        if (lixel.Coverage == Outside) {
            lixel.Color = Vec3();
            continue;
        }
        small.push_back({lixel.Position, lixel.Color});
        num++;
    }
    // Both lists follow grid order, so on the same grid equal counts let entry i of one stand for
    // the same lixel as entry i of the other.
    LIX_ASSERT(Map.NumSmallLixels==num);
    return small;
}

std::vector<unsigned char> MakeColorMap(LightMap& map)
{
    // Colours go out as they are, with neither clamp nor multiplier; black is left for a grid with
    // no lixel of the face.
    FillOutsideLixels(map);
    std::vector<unsigned char> bytes;
    bytes.reserve(map.Lixels.size() * kColorLixelBytes);
    for (const Lixel& lixel : map.Lixels) {
        Vec3 color = lixel.Coverage == Outside ? Vec3() : lixel.Color;
        for (int c = 0; c < 3; c++)
            AppendFloat(bytes, color[c]);
    }
    return bytes;
}

FaceMapBytes MakeFaceMapBytes(LightMap& map, FaceDimmerLixels& dimmers, float multiplier)
{
    FaceMapBytes made;
    made.Made = 1;
    // Must precede the byte map, whose fill would make the Outside lixels pass for the face's own
    // and add them to the small lixels.
    ClampLixelColors(map, multiplier);
    int largest;
    made.Static = MakeByteMap(map, multiplier, largest);
    ReleaseLixels(map.Lixels);
    for (size_t k = 0; k < dimmers.Lixels.size(); k++) {
        // Runs before this dimmer's byte map for the same reason, and compares with the count that
        // the clamp left in map, which outlives the released lixels.
        SmallLixelArray small = MakeDimmerSmallLixels(dimmers.Lixels[k], map);
        LightMap dimmerMap = CopyGrid(map);
        // The swap moves the dimmer's lixels into a map local to this pass, so they are freed
        // before the next dimmer is handled.
        dimmerMap.Lixels.swap(dimmers.Lixels[k]);
        std::vector<unsigned char> bytes = MakeByteMap(dimmerMap, multiplier, largest);
        if (largest == 0)
            continue;
        made.Dimmers.push_back({dimmers.Dimmer[k], std::move(bytes), std::move(small)});
    }
    dimmers.Lixels.clear();
    return made;
}

FaceMapBytes MakeMeatMapBytes(LightMap& map)
{
    FaceMapBytes made;
    made.Made = 1;
    made.ColorMap = 1;
    made.Static = MakeColorMap(map);
    ReleaseLixels(map.Lixels);
    return made;
}

void StoreMapBytes(World& world, int face, FaceMapBytes& made, TR_BinaryTable* handle)
{
    LightMapStore& store = *world.LightMaps;
    Face& record = world.Faces[face];
    LightMap& map = store.Maps[record.Map];
    int bin = AddBinaryData(handle, made.Static.data(), static_cast<int>(made.Static.size()));
    // A colour map sets only MeatBin and leaves LightBin and the dimmer lists as they were.
    if (made.ColorMap) {
        map.MeatBin = bin;
        return;
    }
    map.LightBin = bin;
    std::vector<SmallLixelArray>& kept = store.DimmerSmallLixels[record.Map];
    for (FaceMapBytes::DimmerMap& dimmerMap : made.Dimmers) {
        int dimmerBin =
            AddBinaryData(handle, dimmerMap.Bytes.data(), static_cast<int>(dimmerMap.Bytes.size()));
        ListPush(record.Dimmers, dimmerMap.Dimmer);
        ListPush(record.DimmerBins, dimmerBin);
        // Inserting at the front leaves the small lixels in the reverse of the order in made:
        // dimmers A then B end up as B, A. They are moved out, so made cannot be stored a second
        // time.
        kept.insert(kept.begin(), std::move(dimmerMap.Small));
        world.Dimmers[dimmerMap.Dimmer].NumMaps++;
        world.NumDimmerMaps++;
    }
}

void StoreFaceMaps(World& world, int face, FaceDimmerLixels& dimmers, TR_BinaryTable* handle)
{
    LightMap& map = FaceLightMap(world, world.Faces[face]);
    // Makes and stores in one go; callers that split the work can call the two steps themselves,
    // keeping the storing in face order.
    FaceMapBytes made = MakeFaceMapBytes(map, dimmers, world.Settings.LightMultiplier);
    StoreMapBytes(world, face, made, handle);
}

void StoreMeatMap(World& world, int face, TR_BinaryTable* handle)
{
    FaceMapBytes made = MakeMeatMapBytes(FaceLightMap(world, world.Faces[face]));
    StoreMapBytes(world, face, made, handle);
}
