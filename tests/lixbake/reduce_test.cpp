// From lit grids to stored maps: the kernel, the reduction, the MEAT
// halving, the fill, the clamp, the byte and colour maps, and the binary
// data entries of a face's static and dimmer maps.
#include <gtest/gtest.h>

#include <limits>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "litworld.h"
#include "lixrun.h"
#include "tempdir.h"
#include "reduce.h"

namespace {

// A grid of width x height lixels with colour (i, 0, 0) for lixel i and the
// coverage given per lixel ('I', 'N', 'O'), row by row.
LightMap Grid(int width, int height, const std::string& coverage = "")
{
    // Positions are grid coordinates and colours are the lixel's index, so an average read from a
    // result tells which lixels went into it.
    LightMap map;
    map.Bad = 0;
    map.SamplesU = width;
    map.SamplesV = height;
    map.NumSamples = width * height;
    map.Lixels.resize(map.NumSamples);
    for (int i = 0; i < map.NumSamples; i++) {
        Lixel& lixel = map.Lixels[i];
        lixel.Color = Vec3(i, 0, 0);
        lixel.Position = Vec3(i % width, i / width, 0);
        // An empty string makes every lixel Inside. Otherwise it must hold width * height
        // characters, row after row; a character other than O or N also gives Inside.
        char c = coverage.empty() ? 'I' : coverage[i];
        lixel.Coverage = c == 'O' ? Outside : (c == 'N' ? Near : Inside);
    }
    return map;
}

// Returns the kernel by value, so that a test can build one within the call that uses it.
SmoothingKernel Kernel(float smoothing, int oversampling)
{
    SmoothingKernel kernel;
    BuildSmoothingKernel(smoothing, oversampling, kernel);
    return kernel;
}

// With no smoothing the weights form a square of ones around the centre cell (3, 3). Its side is 2
// * oversampling - 1 until it fills the kernel at 7: oversampling 3 gives 5, while 4 and 6 both
// give 7.
TEST(BuildSmoothingKernel, BoxGrowsWithOversampling)
{
    struct Case {
        int oversampling;
        int side;
    } cases[] = {{1, 1}, {2, 3}, {3, 5}, {4, 7}, {6, 7}};
    for (const Case& c : cases) {
        SmoothingKernel kernel = Kernel(0, c.oversampling);
        // Side 3 gives half 1, so rows and columns 2 to 4 are in the box; side 1 gives half 0 and
        // leaves the centre alone.
        int half = c.side / 2;
        for (int i = 0; i < kKernelSize; i++)
            for (int j = 0; j < kKernelSize; j++) {
                bool in = std::abs(i - 3) <= half && std::abs(j - 3) <= half;
                EXPECT_EQ(kernel.Weights[7 * i + j], in ? 1.0f : 0.0f)
                    << c.oversampling << " " << i << " " << j;
            }
    }
}

// The taps are the weights that are not zero, in the order of Weights:
// the box's cells, every cell of a Gaussian but those it underflows to 0.
TEST(BuildSmoothingKernel, TapsAreTheNonZeroWeightsInOrder)
{
    // Oversampling 2 has 3 * 3 = 9 taps. Smoothing 0.02 keeps only the centre, because the nearest
    // cells already weigh exp(-1 / 0.0008) = exp(-1250), which is zero in a float.
    struct Case {
        float smoothing;
        int oversampling;
        int taps;
    } cases[] = {{0, 1, 1}, {0, 2, 9}, {0, 4, 49}, {1.5f, 1, 49}, {0.02f, 1, 1}};
    for (const Case& c : cases) {
        SmoothingKernel kernel = Kernel(c.smoothing, c.oversampling);
        EXPECT_EQ(kernel.Taps, c.taps) << c.smoothing << " " << c.oversampling;
        int t = 0;
        for (int i = 0; i < kKernelSize; i++)
            for (int j = 0; j < kKernelSize; j++) {
                float w = kernel.Weights[7 * i + j];
                if (w == 0)
                    continue;
                // Stops the test before it reads a tap past the count. The comparison after the
                // loops catches the opposite error, a count larger than the number of weights that
                // are not zero.
                ASSERT_LT(t, kernel.Taps);
                EXPECT_EQ(kernel.TapI[t], i - 3);
                EXPECT_EQ(kernel.TapJ[t], j - 3);
                EXPECT_EQ(kernel.TapWeight[t], w);
                t++;
            }
        EXPECT_EQ(t, kernel.Taps);
    }
}

// From a smoothing of 0.001 on, the weight is exp(-d2 / (2 * s * s)) for the squared distance d2
// to the centre. The weights are not scaled to a sum of 1, so whoever applies them must divide by
// the sum of those used.
TEST(BuildSmoothingKernel, GaussianIgnoresOversampling)
{
    SmoothingKernel kernel = Kernel(1.5f, 1);
    SmoothingKernel same = Kernel(1.5f, 4);
    for (int i = 0; i < kKernelSize; i++)
        for (int j = 0; j < kKernelSize; j++) {
            // At smoothing 1.5 a corner has d2 = 9 + 9 = 18 and weighs exp(-18 / 4.5) = exp(-4),
            // about 0.018.
            double d2 = (i - 3) * (i - 3) + (j - 3) * (j - 3);
            EXPECT_FLOAT_EQ(kernel.Weights[7 * i + j], std::exp(-d2 / (2 * 1.5 * 1.5)));
            EXPECT_EQ(kernel.Weights[7 * i + j], same.Weights[7 * i + j]);
        }
    // Index 24 is 7 * 3 + 3, the centre, where the distance is 0.
    EXPECT_EQ(kernel.Weights[24], 1.0f);
    // Below 0.001 the box is kept.
    EXPECT_EQ(Kernel(0.0009f, 1).Weights[0], 0.0f);
}

// A kernel of one tap gives each lixel of the face its own colour back, but the Outside one is set
// to black. Had its old colour entered the range, Min.x would be -7 and Max.y 100.
TEST(ReduceLightMap, OversamplingOneLeavesTheMapAndTakesTheRange)
{
    LightMap map = Grid(3, 2, "IONINI");
    map.Lixels[1].Color = Vec3(-7, 100, 0); // Outside: not in the range
    LightRange range;
    ReduceLightMap(map, Kernel(0, 1), 1, 0, range);
    ASSERT_EQ(map.NumSamples, 6);
    const float want[6] = {0, 0, 2, 3, 4, 5};
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(map.Lixels[i].Color.x(), want[i]) << i;
    EXPECT_EQ(range.Min.x(), 0);
    EXPECT_EQ(range.Max.x(), 5);
    EXPECT_EQ(range.Max.y(), 0);
}

// Each reduced lixel (k, r) is centred on fine lixel (2k, 2r) and averages what the kernel covers
// there. Cells off the grid or Outside are left out of both the sum and the count. Lixel (1, 0)
// takes fine lixels 1, 2, 3, 7 and 9 without 8: 22 / 5 = 4.4.
TEST(ReduceLightMap, OversamplingTwoAveragesTheThreeByThreeAround)
{
    // 6 x 4 fine grid to 3 x 2; lixel 8 (column 2, row 1) is Outside.
    std::string coverage = "IIIIII"
                           "IIOIII"
                           "IIIIII"
                           "IIIIIN";
    LightMap map = Grid(6, 4, coverage);
    // The reduction overwrites the map in place, so the expected sums need this copy of the fine
    // grid.
    LightMap fine = map;
    LightRange range;
    ReduceLightMap(map, Kernel(0, 2), 2, 0, range);
    ASSERT_EQ(map.SamplesU, 3);
    ASSERT_EQ(map.SamplesV, 2);
    for (int r = 0; r < 2; r++)
        for (int k = 0; k < 3; k++) {
            double sum = 0;
            int count = 0;
            for (int dr = -1; dr <= 1; dr++)
                for (int dk = -1; dk <= 1; dk++) {
                    int fr = 2 * r + dr, fk = 2 * k + dk;
                    if (fr < 0 || fr >= 4 || fk < 0 || fk >= 6)
                        continue;
                    // Only Outside is skipped. A Near lixel, such as the last one of the grid,
                    // counts with the same weight as an Inside one.
                    if (fine.Lixels[fr * 6 + fk].Coverage == Outside)
                        continue;
                    sum += fine.Lixels[fr * 6 + fk].Color.x();
                    count++;
                }
            const Lixel& kept = map.Lixels[r * 3 + k];
            EXPECT_FLOAT_EQ(kept.Color.x(), sum / count) << k << " " << r;
            EXPECT_EQ(kept.Position.x(), 2 * k); // fields of the source
            EXPECT_EQ(kept.Position.y(), 2 * r);
        }
    // Lixel (0, 0): fine lixels 0, 1, 6, 7 -> (0 + 1 + 6 + 7) / 4.
    EXPECT_EQ(map.Lixels[0].Color.x(), 3.5f);
    EXPECT_EQ(map.NumSamples, 6);
}

// The coverage of the source lixel decides before any averaging: if it is Outside, the result is
// black, although its neighbours could supply light.
TEST(ReduceLightMap, OutsideSourceIsBlackEvenWithLitNeighbours)
{
    std::string coverage = "IIII"
                           "IIIO"
                           "IIII"
                           "IIII";
    LightMap map = Grid(4, 4, coverage);
    // Lixel (1, 0) of the reduced map comes from fine (2, 0); make (2, 2)
    // Outside to test the source rule.
    map.Lixels[2 * 4 + 2].Coverage = Outside;
    LightRange range;
    ReduceLightMap(map, Kernel(0, 2), 2, 0, range);
    // Reduced lixel 3 is (1, 1), taken from fine (2, 2), index 10, which was just made Outside.
    EXPECT_EQ(map.Lixels[3].Coverage, Outside);
    EXPECT_EQ(map.Lixels[3].Color.Len(), 0);
    // Reduced lixel 1 comes from fine lixel 2, which is Inside. It skips Outside lixel 7 and
    // averages 1, 2, 3, 5 and 6 to 3.4.
    EXPECT_GT(map.Lixels[1].Color.x(), 0);
}

// The sum is divided by the weights that fell on the grid, not by those of the whole kernel, so
// lixels at an edge do not darken. Lixel 1 has equal neighbours on both sides and keeps the value
// 1; lixel 0 has them on one side only and rises to about 0.504.
TEST(ReduceLightMap, GaussianWeighsTheNeighbourhood)
{
    LightMap map = Grid(3, 1);
    SmoothingKernel kernel = Kernel(1, 1);
    LightRange range;
    ReduceLightMap(map, kernel, 1, 0, range);
    double w1 = std::exp(-0.5), w2 = std::exp(-2.0);
    EXPECT_NEAR(map.Lixels[0].Color.x(), (0 + 1 * w1 + 2 * w2) / (1 + w1 + w2), 1e-6);
    EXPECT_NEAR(map.Lixels[1].Color.x(), (0 * w1 + 1 + 2 * w1) / (1 + 2 * w1), 1e-6);
}

// Halving repeats while a side is above 256: 600 x 100 becomes 300 x 50, then 150 x 25, which
// makes two halvings. Both sides are halved each time, even when only one is too long. A side of
// exactly 256 is left as it is.
TEST(ReduceLightMap, MeatHalvesGridsAboveTwoHundredFiftySix)
{
    LightMap big = Grid(600, 100);
    LightRange range;
    ReduceLightMap(big, Kernel(0, 1), 1, 1, range);
    EXPECT_EQ(big.SamplesU, 150);
    EXPECT_EQ(big.SamplesV, 25);
    EXPECT_EQ(big.NumSamples, 150 * 25);
    EXPECT_EQ(big.Halvings, 2);
    LightMap square = Grid(256, 256);
    ReduceLightMap(square, Kernel(0, 1), 1, 1, range);
    EXPECT_EQ(square.SamplesU, 256);
    EXPECT_EQ(square.Halvings, 0);
    // Outside MEAT mode nothing is halved.
    LightMap plain = Grid(600, 100);
    ReduceLightMap(plain, Kernel(0, 1), 1, 0, range);
    EXPECT_EQ(plain.SamplesU, 600);
}

// Each new lixel covers a 2 x 2 block, and odd sides round up, so 3 becomes 2 and the last column
// and row cover fewer lixels. Outside lixels do not enter the average; a block with no other kind
// stays Outside.
TEST(HalveLightMap, AveragesTheLixelsOfTheFaceUnderEach)
{
    LightMap map = Grid(3, 3,
                        "INO"
                        "IIO"
                        "OOO");
    HalveLightMap(map);
    ASSERT_EQ(map.SamplesU, 2);
    ASSERT_EQ(map.SamplesV, 2);
    EXPECT_EQ(map.Lixels[0].Color.x(), (0 + 1 + 3 + 4) / 4.0f);
    // One Near lixel in the block is enough to make the result Near.
    EXPECT_EQ(map.Lixels[0].Coverage, Near);
    EXPECT_EQ(map.Lixels[1].Coverage, Outside);
    EXPECT_EQ(map.Lixels[2].Coverage, Outside);
    LightMap inside = Grid(3, 1, "IOI");
    HalveLightMap(inside);
    // An Outside lixel in the block does not lower the coverage to Near, nor does it dilute the
    // colour: lixel 0 keeps 0, where counting both would give 0.5. Lixel 1 covers the odd last
    // column alone.
    EXPECT_EQ(inside.Lixels[0].Coverage, Inside);
    EXPECT_EQ(inside.Lixels[0].Color.x(), 0);
    EXPECT_EQ(inside.Lixels[1].Color.x(), 2);
}

// A gap copies the nearest filled lixel to its left. Those before the first lixel of the face have
// none and copy that first one, so lixel 0 turns red from lixel 1, and lixel 4 turns blue from
// lixel 3.
TEST(FillOutsideLixels, RowTakesItsLeftNeighbours)
{
    LightMap map = Grid(5, 1, "OIONO");
    map.Lixels[1].Color = Vec3(1, 0, 0); // red
    map.Lixels[3].Color = Vec3(0, 0, 1); // blue
    FillOutsideLixels(map);
    const float reds[5] = {1, 1, 1, 0, 0};
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(map.Lixels[i].Color.x(), reds[i]) << i;
        EXPECT_EQ(map.Lixels[i].Color.z(), 1 - reds[i]) << i;
        EXPECT_NE(map.Lixels[i].Coverage, Outside);
    }
    // Filled lixels become Near, which marks them as usable without claiming they lie inside the
    // face. Lixels that had a colour keep their coverage.
    EXPECT_EQ(map.Lixels[0].Coverage, Near);
    EXPECT_EQ(map.Lixels[1].Coverage, Inside);
}

// Rows 2 and 3 copy the row above in turn. Row 0 has no row above and takes row 1, the first one
// holding a lixel of the face.
TEST(FillOutsideLixels, EmptyRowsTakeTheRowAboveOrTheFirst)
{
    LightMap map = Grid(2, 4,
                        "OO"
                        "IN"
                        "OO"
                        "OO");
    FillOutsideLixels(map);
    const float want[8] = {2, 3, 2, 3, 2, 3, 2, 3};
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(map.Lixels[i].Color.x(), want[i]) << i;
        EXPECT_EQ(map.Lixels[i].Coverage, i == 2 ? Inside : Near) << i;
    }
    // With nothing to copy from, the fill leaves the grid Outside rather than inventing a colour.
    LightMap none = Grid(2, 2, "OOOO");
    FillOutsideLixels(none);
    for (const Lixel& lixel : none.Lixels)
        EXPECT_EQ(lixel.Coverage, Outside);
}

// The byte is the length of the colour times the multiplier, rounded down and held within 1 to 255
// for a lixel of the face. The clamp limits each component to 0.46875, which is 240 / 512, so one
// bright component alone reaches 240 while several together can still pass 255.
TEST(MakeByteMap, ClampAndByteConversionCases)
{
    struct Case {
        Vec3 color;
        int byte;
    } cases[] = {
        {{0.25, 0, 0}, 128},    // below the clamp: floor(0.25 * 512)
        {{1, 1, 1}, 255},       // clamped to 0.46875 each: floor(415.7) > 255
        {{0, 0, 0}, 1},         // inside and black: 1, never 0
        {{-1, 0, 0}, 1},        // negative components become 0
        {{0.3, 0.4, 0}, 255},   // 0.5 * 512 = 256 -> 255
        {{0.003, 0.004, 0}, 2}, // 0.005 * 512 = 2.56
        {{std::numeric_limits<float>::infinity(), 0, 0}, 240},  // clamped like any bright light
        {{std::numeric_limits<float>::quiet_NaN(), 0, 0}, 240}, // light beyond float range
    };
    for (const Case& c : cases) {
        LightMap map = Grid(1, 1);
        map.Lixels[0].Color = c.color;
        ClampLixelColors(map, 512);
        // Starts at a value no byte can have, so the check fails if the conversion leaves it
        // unset.
        int largest = -1;
        std::vector<unsigned char> bytes = MakeByteMap(map, 512, largest);
        ASSERT_EQ(bytes.size(), 1u);
        EXPECT_EQ(bytes[0], c.byte) << c.color.x();
        EXPECT_EQ(largest, c.byte);
    }
}

// Components are limited one by one, so a bright colour may change its hue: (1, 0.25, -2) becomes
// (0.46875, 0.25, 0). The Outside lixel is made black.
TEST(ClampLixelColors, ClampsEachComponentAndKeepsTheSmallLixels)
{
    LightMap map = Grid(3, 1, "ION");
    map.Lixels[0].Color = Vec3(1, 0.25, -2);
    map.Lixels[1].Color = Vec3(5, 5, 5);
    map.Lixels[2].Color = Vec3(0.46875, 0.5, 0.1);
    ClampLixelColors(map, 512);
    EXPECT_EQ(map.Lixels[0].Color.x(), 0.46875f);
    EXPECT_EQ(map.Lixels[0].Color.y(), 0.25f);
    EXPECT_EQ(map.Lixels[0].Color.z(), 0);
    EXPECT_EQ(map.Lixels[1].Color.Len(), 0);
    EXPECT_EQ(map.Lixels[2].Color.x(), 0.46875f);
    EXPECT_EQ(map.Lixels[2].Color.y(), 0.46875f);
    // Small lixels are kept for the lixels of the face only and are packed, so their index is not
    // the grid index: small lixel 1 is grid lixel 2.
    ASSERT_EQ(map.NumSmallLixels, 2);
    EXPECT_EQ(map.SmallLixels[0].Position.x(), 0);
    EXPECT_EQ(map.SmallLixels[1].Position.x(), 2);
    EXPECT_EQ(map.SmallLixels[1].Color.z(), 0.1f);
}

// Casting NaN or an infinity to an integer is undefined in C++, so the conversion has to settle
// both before its cast. The result is 255 here, not the 240 that clamped values give.
TEST(MakeByteMap, UnclampedNaNAndInfinitySaturate)
{
    // Dimmer maps reach the byte conversion without the clamp.
    const float values[] = {
        std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()};
    for (float value : values) {
        LightMap map = Grid(1, 1);
        map.Lixels[0].Color = Vec3(value, 0, 0);
        int largest = -1;
        std::vector<unsigned char> bytes = MakeByteMap(map, 512, largest);
        ASSERT_EQ(bytes.size(), 1u);
        EXPECT_EQ(bytes[0], 255) << value;
        EXPECT_EQ(largest, 255);
    }
}

// A byte of 0 thus stands for a map with nothing to fill from, since black lixels of a face become
// 1.
TEST(MakeByteMap, MapWithNoLixelOfTheFaceIsAllZero)
{
    LightMap map = Grid(3, 2, "OOOOOO");
    ClampLixelColors(map, 512);
    int largest = -1;
    std::vector<unsigned char> bytes = MakeByteMap(map, 512, largest);
    EXPECT_EQ(bytes, std::vector<unsigned char>(6, 0));
    EXPECT_EQ(largest, 0);
}

TEST(MakeColorMap, ThreeLittleEndianFloatsPerLixel)
{
    LightMap map = Grid(2, 1, "OI");
    map.Lixels[1].Color = Vec3(1.5, -2, 0.25);
    std::vector<unsigned char> bytes = MakeColorMap(map);
    ASSERT_EQ(bytes.size(), 24u);
    // 1.5 is 0x3fc00000, -2 is 0xc0000000 and 0.25 is 0x3e800000, each with its lowest byte first.
    // The -2 survives because colour maps are neither clamped nor made positive.
    const unsigned char want[12] = {0, 0, 0xc0, 0x3f, 0, 0, 0, 0xc0, 0, 0, 0x80, 0x3e};
    // The Outside lixel is filled from its neighbour before the colours.
    EXPECT_EQ(std::memcmp(bytes.data(), want, 12), 0);
    EXPECT_EQ(std::memcmp(bytes.data() + 12, want, 12), 0);
}

// Small lixels of a dimmer pair up with those of the static map by index, so both grids must have
// the same number of lixels on the face. The clamp sets the map's count to 3, and a dimmer grid
// with 2 stops the program.
TEST(MakeDimmerSmallLixelsDeathTest, CountMustMatchTheFaceMap)
{
    LightMap map = Grid(2, 2, "IIOI");
    ClampLixelColors(map, 512);
    LixelArray dimmer = Grid(2, 2, "IIOO").Lixels;
    // Death tests match only what reaches stderr, so the child points stdout there to have the
    // message seen wherever it is printed.
    EXPECT_DEATH(
        {
            dup2(2, 1);
            MakeDimmerSmallLixels(dimmer, map);
        },
        "Assertion failed: Map.NumSmallLixels==num, file lixbake");
    LixelArray same = Grid(2, 2, "IIOI").Lixels;
    SmallLixelArray small = MakeDimmerSmallLixels(same, map);
    ASSERT_EQ(small.size(), 3u);
    EXPECT_EQ(small[2].Color.x(), 3); // not clamped
    // The call also changes its input: the Outside lixel, which Grid gave colour 2, is now black.
    EXPECT_EQ(same[2].Color.Len(), 0);
}

// ---------------------------------------------------------------------------
// Storing

class StoreTest : public ::testing::Test {
protected:
    // The light map store must exist before AddFace puts a map in it. The two dimmers get indices
    // 0 and 1, which the tests use in FaceDimmerLixels.
    void SetUp() override
    {
        world_.LightMaps = std::make_shared<LightMapStore>();
        Dimmer a, b;
        CopyName(a.name, "dim_a");
        CopyName(b.name, "dim_b");
        AppendDimmer(world_, a);
        AppendDimmer(world_, b);
        OpenBinaryTable((dir_ + "/out.tn3").c_str(), &handle_, 10);
    }

    // Moves the map into the world's store and returns the index of a new face that refers to it,
    // the form in which the storing functions take a face.
    int AddFace(LightMap map)
    {
        Face face;
        face.Map = AddLightMap(*world_.LightMaps, std::move(map));
        return AppendFace(world_, face);
    }

    // Closes the companion and returns its records.
    std::vector<std::string> Records()
    {
        // The companion is read only after the close, so that no record is still waiting to be
        // written. Columns 1 and 2 of each row give the start and length of its record.
        TR_Table* table = TR_CloseBinaryTable(handle_);
        handle_ = nullptr;
        std::string bytes = ReadFile(dir_ + "/out.tb3");
        std::vector<std::string> records;
        for (int i = 0; i < table->rows; i++) {
            int start = 0, length = 0;
            TR_GetRowTokenInt(table, i, 1, &start);
            TR_GetRowTokenInt(table, i, 2, &length);
            records.push_back(bytes.substr(start, length));
        }
        return records;
    }

    // Must stay declared before dir_, whose initializer calls it; members are initialized in the
    // order of their declaration.
    testcommon::TempDir temp_;
    const std::string dir_ = temp_.Root();
    World world_;
    TR_BinaryTable* handle_ = nullptr;
};

// Built byte by byte because the expected records contain zeros, at which a string made from a
// plain literal would end.
std::string Bytes(std::initializer_list<int> values)
{
    std::string s;
    for (int v : values)
        s.push_back(static_cast<char>(v));
    return s;
}

// Records are written static map first, then the dimmers in the order given, as entries 0, 1 and
// 2. The face lists its dimmers the other way round, so Dimmers {1, 0} goes with DimmerBins {2,
// 1}; the two lists must stay parallel.
TEST_F(StoreTest, StaticMapThenDimmerMapsNewestFirst)
{
    LightMap map = Grid(2, 1, "IO");
    map.Lixels[0].Color = Vec3(0.25, 0, 0);
    int face = AddFace(std::move(map));
    FaceDimmerLixels dimmers;
    dimmers.Dimmer = {0, 1};
    LixelArray first = Grid(2, 1, "IO").Lixels;
    first[0].Color = Vec3(0.5, 0, 0); // 256 -> 255, dimmer maps are not clamped first
    LixelArray second = Grid(2, 1, "IO").Lixels;
    second[0].Color = Vec3(0.01, 0, 0);
    dimmers.Lixels.push_back(first);
    dimmers.Lixels.push_back(second);
    StoreFaceMaps(world_, face, dimmers, handle_);
    const LightMap& stored = FaceLightMap(world_, world_.Faces[face]);
    EXPECT_EQ(stored.LightBin, 0);
    // Storing releases the full grid but keeps the small lixels.
    EXPECT_TRUE(stored.Lixels.empty());
    EXPECT_EQ(stored.NumSmallLixels, 1);
    EXPECT_EQ(
        std::vector<int>(world_.Faces[face].Dimmers.begin(), world_.Faces[face].Dimmers.end()),
        (std::vector<int>{1, 0}));
    EXPECT_EQ(std::vector<int>(
                  world_.Faces[face].DimmerBins.begin(), world_.Faces[face].DimmerBins.end()),
              (std::vector<int>{2, 1}));
    // These arrays follow the order of the face's Dimmers, so entry 0 belongs to dimmer 1. They
    // hold the colours before byte conversion.
    const std::vector<SmallLixelArray>& small = FaceDimmerSmallLixels(world_, world_.Faces[face]);
    ASSERT_EQ(small.size(), 2u);
    EXPECT_EQ(small[0][0].Color.x(), 0.01f);
    EXPECT_EQ(small[1][0].Color.x(), 0.5f);
    EXPECT_EQ(world_.Dimmers[0].NumMaps, 1);
    EXPECT_EQ(world_.Dimmers[1].NumMaps, 1);
    EXPECT_EQ(world_.NumDimmerMaps, 2);
    EXPECT_TRUE(dimmers.Lixels.empty());
    std::vector<std::string> records = Records();
    ASSERT_EQ(records.size(), 3u);
    // 0.25 * 512 = 128 and 0.01 * 512 = 5.12, cut to 5. The second byte of each record is the
    // Outside lixel, filled from the first.
    EXPECT_EQ(records[0], Bytes({128, 128}));
    EXPECT_EQ(records[1], Bytes({255, 255}));
    EXPECT_EQ(records[2], Bytes({5, 5}));
}

// A dimmer that reaches no lixel of the face leaves no record, list entry or count. The static map
// is still written, as zeros, so the face has its one record.
TEST_F(StoreTest, DimmerMapOfNoLixelIsDropped)
{
    int face = AddFace(Grid(2, 1, "OO"));
    FaceDimmerLixels dimmers;
    dimmers.Dimmer = {1};
    dimmers.Lixels.push_back(Grid(2, 1, "OO").Lixels);
    StoreFaceMaps(world_, face, dimmers, handle_);
    EXPECT_TRUE(world_.Faces[face].Dimmers.empty());
    EXPECT_EQ(world_.NumDimmerMaps, 0);
    EXPECT_EQ(world_.Dimmers[1].NumMaps, 0);
    EXPECT_TRUE(FaceDimmerSmallLixels(world_, world_.Faces[face]).empty());
    std::vector<std::string> records = Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0], Bytes({0, 0}));
}

// Colours are stored as floats without the clamp: 2 stays 0x40000000 and 0.5 stays 0x3f000000. The
// second row is Outside and is filled from the row above, so the same 12 bytes appear twice.
TEST_F(StoreTest, MeatMapHoldsTheColours)
{
    LightMap map = Grid(1, 2, "IO");
    map.Lixels[0].Color = Vec3(2, 0, 0.5);
    int face = AddFace(std::move(map));
    StoreMeatMap(world_, face, handle_);
    EXPECT_EQ(FaceLightMap(world_, world_.Faces[face]).MeatBin, 0);
    std::vector<std::string> records = Records();
    ASSERT_EQ(records.size(), 1u);
    std::string lixel = Bytes({0, 0, 0, 0x40, 0, 0, 0, 0, 0, 0, 0, 0x3f});
    EXPECT_EQ(records[0], lixel + lixel);
}

} // namespace
