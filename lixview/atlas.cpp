/*
 * Places rectangles on pages in shelves, and draws light maps as blocks of enlarged pixels on a
 * single sheet. Both sheet functions turn their input into a list of tiles; DrawSheet then takes a
 * width from SheetWidth, positions from PackMaps and a scale that fits, and only then allocates
 * the image and copies the lixels. Labels are drawn last so that no map covers them. Sizes, places
 * and tiles share one index order, which the sorting inside PackMaps leaves untouched.
 */
#include "atlas.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <string>

namespace {

constexpr uint8_t kSheetBackground[3] = {40, 0, 40}; // not a light colour: gaps stand out
constexpr uint8_t kLabelColor[3] = {255, 220, 0};
constexpr int kSheetGap = 1;        // lixels between maps
constexpr int kMaxSheetSide = 8192; // pixels; larger sheets get a smaller scale
constexpr int kGlyphWidth = 3;      // font dots
constexpr int kGlyphHeight = 5;
// Digits 0-9, five rows of three dots each (bit 2 = left dot).
constexpr uint8_t kDigits[10][kGlyphHeight] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7}};

} // namespace

PackResult PackMaps(const std::vector<PackSize>& sizes, int pageWidth, int maxHeight, int gap)
{
    PackResult result;
    result.places.resize(sizes.size());
    std::vector<int> order(sizes.size());
    std::iota(order.begin(), order.end(), 0);
    // Only the index list is sorted, so places stay in the caller's order. With falling heights
    // the first map of a shelf is its tallest, and later ones never raise the shelf.
    std::stable_sort(order.begin(), order.end(),
                     [&sizes](int a, int b) { return sizes[a].height > sizes[b].height; });
    int page = -1, x = 0, y = 0, shelf = 0; // shelf: height of the current shelf
    for (int i : order) {
        PackSize s = sizes[i];
        // The place keeps its default page of -1, by which callers recognise an empty map.
        if (s.width <= 0 || s.height <= 0)
            continue;
        if (s.width > pageWidth || s.height > maxHeight) {
            result.places[i] = {int(result.pages.size()), 0, 0};
            result.pages.push_back(s);
            page = -1; // the next map starts a fresh page
            continue;
        }
        // x already includes the gap after the previous map, but no gap is needed at the right
        // edge. With pageWidth 10 and gap 1, maps 4 wide and 5, 3 and 2 tall land at (0, 0), (5,
        // 0) and, since 10 + 4 passes 10, at (0, 6).
        if (page >= 0 && x + s.width > pageWidth) {
            y += shelf + gap;
            x = 0;
            shelf = 0;
        }
        // Tested after the shelf step, because starting a new shelf may have moved y too far down
        // for this map.
        if (page < 0 || y + s.height > maxHeight) {
            page = int(result.pages.size());
            result.pages.push_back({pageWidth, 0});
            x = y = shelf = 0;
        }
        result.places[i] = {page, x, y};
        x += s.width + gap;
        shelf = std::max(shelf, s.height);
        result.pages[page].height = std::max(result.pages[page].height, y + s.height);
    }
    return result;
}

int SheetWidth(const std::vector<PackSize>& sizes, int gap, int limit)
{
    double area = 0;
    int widest = 1;
    for (const PackSize& s : sizes)
        if (s.width > 0 && s.height > 0) {
            // Summed as double, since the total can pass the range of int.
            area += double(s.width + gap) * (s.height + gap);
            widest = std::max(widest, s.width);
        }
    // The factor 1.3 allows for space the shelves waste. Four 10 by 10 maps without a gap give
    // sqrt(520), rounded up to 23, so two fit side by side.
    int width = int(std::ceil(std::sqrt(area * 1.3)));
    // The widest map overrides limit, so the result is never too narrow for a map; with no maps at
    // all it is 1.
    return std::min(std::max(width, widest), std::max(limit, widest));
}

void DrawNumber(Image& image, int x, int y, int number, int dot, const uint8_t color[3])
{
    // The number must not be negative, because each character is used as an index into the digit
    // table.
    std::string digits = std::to_string(number);
    for (size_t d = 0; d < digits.size(); d++)
        for (int row = 0; row < kGlyphHeight; row++)
            for (int col = 0; col < kGlyphWidth; col++) {
                if (!(kDigits[digits[d] - '0'][row] >> (kGlyphWidth - 1 - col) & 1))
                    continue;
                // A digit advances by four dots, three for the glyph and one blank.
                int left = x + (int(d) * (kGlyphWidth + 1) + col) * dot, top = y + row * dot;
                for (int py = top; py < top + dot; py++)
                    for (int px = left; px < left + dot; px++)
                        if (px >= 0 && py >= 0 && px < image.width && py < image.height)
                            std::copy(color, color + 3, image.At(px, py));
            }
}

namespace {

struct Tile {
    // Points into the caller's vector, which must neither grow nor go away while the tiles are in
    // use.
    const ShownMap* map;
    int number;
};

Image DrawSheet(const std::vector<Tile>& tiles, const SheetSettings& settings)
{
    std::vector<PackSize> sizes;
    for (const Tile& t : tiles)
        sizes.push_back({t.map->width, t.map->height});
    int width = SheetWidth(sizes, kSheetGap, kMaxSheetSide);
    // The huge height limit keeps the maps together on page 0, the one page drawn below.
    PackResult pack = PackMaps(sizes, width, 1 << 30, kSheetGap);
    int height = pack.pages.empty() ? 1 : pack.pages[0].height;
    int scale = std::max(1, settings.scale);
    // Compared in 64 bits so the products cannot overflow. A sheet 3000 lixels wide at scale 4
    // would need 12000 pixels, and at 3 still 9000, so it is drawn at 2. Scale 1 is accepted
    // whatever the size.
    while (scale > 1 &&
           (int64_t(width) * scale > kMaxSheetSide || int64_t(height) * scale > kMaxSheetSide))
        scale--;
    Image sheet(std::max(1, width * scale), std::max(1, height * scale), kSheetBackground[0],
                kSheetBackground[1], kSheetBackground[2]);
    for (size_t i = 0; i < tiles.size(); i++) {
        const PackPlace& at = pack.places[i];
        const ShownMap& map = *tiles[i].map;
        if (at.page != 0)
            continue;
        for (int r = 0; r < map.height; r++)
            for (int k = 0; k < map.width; k++) {
                const uint8_t* c = &map.rgb[(size_t(r) * map.width + k) * 3];
                for (int py = 0; py < scale; py++)
                    for (int px = 0; px < scale; px++)
                        std::copy(
                            c, c + 3, sheet.At((at.x + k) * scale + px, (at.y + r) * scale + py));
            }
    }
    if (settings.labels)
        for (size_t i = 0; i < tiles.size(); i++)
            if (pack.places[i].page == 0)
                DrawNumber(sheet, pack.places[i].x * scale + 1, pack.places[i].y * scale + 1,
                           tiles[i].number, std::max(1, scale / 4), kLabelColor);
    return sheet;
}

} // namespace

Image DrawAtlasSheet(const std::vector<ShownMap>& maps, const SheetSettings& settings)
{
    std::vector<Tile> tiles;
    for (size_t i = 0; i < maps.size(); i++)
        if (maps[i].width > 0)
            tiles.push_back({&maps[i], int(i)});
    return DrawSheet(tiles, settings);
}

Image DrawDimmerSheet(const LitLevel& level, const SheetSettings& settings)
{
    std::vector<ShownMap> maps;
    std::vector<int> numbers;
    for (size_t i = 0; i < level.faces.size(); i++) {
        const ViewFace& face = level.faces[i];
        for (const ViewDimmerMap& d : face.dimmerMaps) {
            const ViewLight& tint = level.dimmers[d.dimmer].tint;
            ShownMap shown{face.map.width, face.map.height, {}};
            for (uint8_t b : d.bytes)
                shown.rgb.insert(shown.rgb.end(), {ShownByte(b * tint.r), ShownByte(b * tint.g),
                                                   ShownByte(b * tint.b)});
            maps.push_back(std::move(shown));
            numbers.push_back(int(i));
        }
    }
    // Tiles are made only once maps is complete, as a later push_back could move the maps they
    // point to. Dimmer maps of one face share its number.
    std::vector<Tile> tiles;
    for (size_t i = 0; i < maps.size(); i++)
        tiles.push_back({&maps[i], numbers[i]});
    return DrawSheet(tiles, settings);
}
