// Composing the shown light and counting saturated lixels.
#include <gtest/gtest.h>

#include "shade.h"
#include "synthetic.h"

// Each dimmer map byte is scaled by the dimmer's tint and added to the static light, and the sum
// is clamped at 255. With DIM_A on, lixel 0 gives 40 + 100 * 0.5 = 90 in red and green and 40 +
// 100 = 140 in blue; DIM_B takes the red of lixel 1 to 200 + 255, shown as 255.
TEST(LixviewShade, DimmersAddTheirTintedLightWhenSwitchedOn)
{
    LitLevel level;
    level.dimmers = {{"DIM_A", {0.5f, 0.5f, 1.0f}}, {"DIM_B", {1.0f, 0.0f, 0.0f}}};
    ViewFace face = SquareFace(0, 1, 2, 1, [](int k, int) {
        float v = k ? 200.0f : 40.0f;
        return ViewLight{v, v, v};
    });
    face.dimmerMaps = {{0, {100, 10}}, {1, {60, 255}}};
    level.faces.push_back(face);
    const struct {
        DimmerSwitches on;
        std::vector<uint8_t> rgb;
    } cases[] = {
        {{false, false}, {40, 40, 40, 200, 200, 200}},
        {{true, false}, {90, 90, 140, 205, 205, 210}},
        {{false, true}, {100, 40, 40, 255, 200, 200}},
        {{true, true}, {150, 90, 140, 255, 205, 210}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ComposeMaps(level, c.on)[0].rgb, c.rgb);
    EXPECT_EQ(StaticMaps(level)[0].rgb, cases[0].rgb);
}

// The limit 240 itself counts and 239.9 does not: 240 and 255 from the row of four plus the blue
// 300 make 3 of 5 lixels. The face without a map adds nothing.
TEST(LixviewShade, ALixelIsSaturatedWhenAComponentReachesTheClamp)
{
    LitLevel level;
    const float values[] = {239.9f, 240.0f, 255.0f, 12.0f};
    level.faces.push_back(SquareFace(0, 1, 4, 1, [&values](int k, int) {
        return ViewLight{values[k], 0, 0};
    }));
    ViewFace blue = SquareFace(0, 1, 1, 1, [](int, int) { return ViewLight{0, 0, 300}; });
    level.faces.push_back(blue);
    ViewFace unmapped = blue;
    unmapped.map = {};
    level.faces.push_back(unmapped);
    SaturationCount count = CountSaturated(level);
    EXPECT_EQ(count.lixels, 5);
    EXPECT_EQ(count.saturated, 3);
}
