// Packing maps into pages and drawing the sheets.
#include <gtest/gtest.h>

#include "atlas.h"
#include "synthetic.h"

namespace {

// Rectangles are half-open, so maps that only share an edge do not overlap: x 0 with width 4
// beside x 4 fails the test 4 < 0 + 4. Maps on different pages never overlap, whatever their
// coordinates.
bool Overlap(const PackPlace& a, const PackSize& sa, const PackPlace& b, const PackSize& sb)
{
    return a.page == b.page && a.x < b.x + sb.width && b.x < a.x + sa.width &&
           a.y < b.y + sb.height && b.y < a.y + sa.height;
}

} // namespace

TEST(LixviewAtlas, ShelvesTakeTheTallestMapsFirst)
{
    // Places are {page, x, y} and stay in the order of the sizes, not in packing order. In the
    // first case the 6 and 3 wide maps fill 9 of 10 columns, so the 4 wide one opens a shelf at y
    // 5 and the page ends at 5 + 2 = 7.
    const struct {
        std::vector<PackSize> sizes;
        int pageWidth, maxHeight, gap;
        std::vector<PackPlace> places;
        std::vector<PackSize> pages;
    } cases[] = {
        // Tallest first; a map that does not fit beside starts a shelf.
        {{{4, 2}, {6, 5}, {3, 5}}, 10, 100, 0, {{0, 0, 5}, {0, 0, 0}, {0, 6, 0}}, {{10, 7}}},
        // The gap is kept between maps and shelves.
        {{{4, 4}, {4, 4}, {4, 4}}, 10, 100, 1, {{0, 0, 0}, {0, 5, 0}, {0, 0, 5}}, {{10, 9}}},
        // Full pages start new ones; empty maps get no place.
        {{{8, 8}, {8, 8}, {0, 3}}, 8, 10, 0, {{0, 0, 0}, {1, 0, 0}, {-1, 0, 0}}, {{8, 8}, {8, 8}}},
        // A map larger than a page gets a page of its own size.
        {{{20, 3}, {2, 2}}, 8, 10, 0, {{0, 0, 0}, {1, 0, 0}}, {{20, 3}, {8, 2}}},
    };
    for (size_t i = 0; i < std::size(cases); i++) {
        const auto& c = cases[i];
        PackResult r = PackMaps(c.sizes, c.pageWidth, c.maxHeight, c.gap);
        // Sizes are asserted before the loops, because these index the result by the expected
        // count.
        ASSERT_EQ(r.places.size(), c.places.size()) << i;
        for (size_t k = 0; k < c.places.size(); k++) {
            EXPECT_EQ(r.places[k].page, c.places[k].page) << i << " " << k;
            EXPECT_EQ(r.places[k].x, c.places[k].x) << i << " " << k;
            EXPECT_EQ(r.places[k].y, c.places[k].y) << i << " " << k;
        }
        ASSERT_EQ(r.pages.size(), c.pages.size()) << i;
        for (size_t p = 0; p < c.pages.size(); p++) {
            EXPECT_EQ(r.pages[p].width, c.pages[p].width) << i;
            EXPECT_EQ(r.pages[p].height, c.pages[p].height) << i;
        }
    }
}

TEST(LixviewAtlas, ManyMapsNeverOverlap)
{
    std::vector<PackSize> sizes;
    // Widths run from 2 to 24 and heights from 2 to 18, so no map is empty or taller than the 64
    // limit; 300 of them must spill onto a second page.
    for (int i = 0; i < 300; i++)
        sizes.push_back({2 + (i * 7) % 23, 2 + (i * 11) % 17});
    int width = SheetWidth(sizes, 1, 4096);
    PackResult r = PackMaps(sizes, width, 64, 1);
    for (size_t a = 0; a < sizes.size(); a++) {
        // The page is used as an index just below, so the -1 given to empty maps has to stop the
        // test here.
        ASSERT_GE(r.places[a].page, 0);
        EXPECT_LE(r.places[a].x + sizes[a].width, r.pages[r.places[a].page].width);
        EXPECT_LE(r.places[a].y + sizes[a].height, r.pages[r.places[a].page].height);
        for (size_t b = a + 1; b < sizes.size(); b++)
            ASSERT_FALSE(Overlap(r.places[a], sizes[a], r.places[b], sizes[b])) << a << " " << b;
    }
    EXPECT_GT(r.pages.size(), 1u);
}

TEST(LixviewAtlas, TheSheetShowsEachMapAtItsLixelSizeTimesTheScale)
{
    LitLevel level;
    // Each lixel gets its own value, 10 per column and 100 per row. At scale 4, pixel (11, 0) lies
    // in column 11 / 4 = 2 of row 0 and reads 20; pixel (5, 7) lies in column 1 of row 1 and reads
    // 110.
    level.faces.push_back(SquareFace(0, 1, 3, 2, [](int k, int r) {
        return ViewLight{float(10 * k + 100 * r), 0, 0};
    }));
    Image sheet = DrawAtlasSheet(ComposeMaps(level, {}), {4, false});
    EXPECT_GE(sheet.width, 12); // the sheet may be wider than its maps
    EXPECT_EQ(sheet.height, 8);
    EXPECT_EQ(sheet.At(0, 0)[0], 0);
    EXPECT_EQ(sheet.At(11, 0)[0], 20);
    EXPECT_EQ(sheet.At(5, 7)[0], 110);
    Image labelled = DrawAtlasSheet(ComposeMaps(level, {}), {4, true});
    EXPECT_NE(labelled.rgb, sheet.rgb);
}

TEST(LixviewAtlas, DimmerSheetTintsEachMapByItsDimmer)
{
    LitLevel level;
    level.dimmers = {{"DIM_RED", {1, 0, 0}}, {"DIM_BLUE", {0, 0, 1}}};
    ViewFace face = SquareFace(0, 1, 1, 1, [](int, int) { return ViewLight{}; });
    // Each entry pairs an index into level.dimmers with one strength per lixel. Strength 200 times
    // red {1, 0, 0} gives {200, 0, 0}.
    face.dimmerMaps = {{0, {200}}, {1, {100}}};
    level.faces.push_back(face);
    Image sheet = DrawDimmerSheet(level, {1, false});
    // Two 1 x 1 maps with a one-lixel gap.
    ASSERT_EQ(sheet.width * sheet.height >= 2, true);
    // Gathering all pixels keeps the test free of where the packer puts the two maps.
    std::vector<std::vector<uint8_t>> seen;
    for (int y = 0; y < sheet.height; y++)
        for (int x = 0; x < sheet.width; x++)
            seen.push_back({sheet.At(x, y)[0], sheet.At(x, y)[1], sheet.At(x, y)[2]});
    EXPECT_NE(std::find(seen.begin(), seen.end(), std::vector<uint8_t>{200, 0, 0}), seen.end());
    EXPECT_NE(std::find(seen.begin(), seen.end(), std::vector<uint8_t>{0, 0, 100}), seen.end());
}

TEST(LixviewAtlas, NumbersAreDrawnInDots)
{
    Image image(16, 5, 0, 0, 0);
    const uint8_t white[3] = {255, 255, 255};
    DrawNumber(image, 0, 0, 17, 1, white);
    // "1" is 010/110/010/010/111, "7" is 111/001/001/001/001, four dots apart.
    EXPECT_EQ(image.At(1, 0)[0], 255);
    EXPECT_EQ(image.At(0, 0)[0], 0);
    EXPECT_EQ(image.At(0, 4)[0], 255);
    EXPECT_EQ(image.At(4, 0)[0], 255);
    EXPECT_EQ(image.At(4, 1)[0], 0);
    EXPECT_EQ(image.At(6, 4)[0], 255);
    // At scale 2 the digit covers 6 x 10 pixels from (14, 3), of which only 2 x 2 lie inside the
    // 16 x 5 image.
    DrawNumber(image, 14, 3, 8, 2, white); // clipped at the edges, no fault
}
