// The software renderer on faces made in code.
#include <gtest/gtest.h>

#include "raster.h"
#include "synthetic.h"

namespace {

ViewPoint LookingNorth(double fov = 90)
{
    ViewPoint view;
    view.eye = {0, -10, 0};
    view.direction = {0, 1, 0};
    view.fieldOfView = fov;
    return view;
}

const uint8_t* Pixel(const Image& image, int x, int y)
{
    return image.At(x, y);
}

// A floor at height z from (x0, y0) to (x1, y1), facing up, lit evenly.
ViewFace Floor(double x0, double y0, double x1, double y1, double z, float light)
{
    ViewFace floor;
    floor.normal = {0, 0, 1};
    floor.map = {2, 2, std::vector<ViewLight>(4, ViewLight{light, light, light})};
    auto corner = [z](double x, double y) {
        ViewCorner c;
        c.position = {x, y, z};
        return c;
    };
    floor.corners = {corner(x0, y0), corner(x1, y0), corner(x1, y1),
                     corner(x0, y0), corner(x1, y1), corner(x0, y1)};
    return floor;
}

} // namespace

TEST(LixviewRaster, LightIsBilinearBetweenLixelCentres)
{
    // A 2 x 1 map, black on the left lixel and 200 on the right, filling
    // the view: light rises linearly from left to right.
    LitLevel level;
    level.faces.push_back(SquareFace(0, 10, 2, 2, [](int k, int) {
        float v = k ? 200.0f : 0.0f;
        return ViewLight{v, v, v};
    }));
    std::vector<ShownMap> maps = ComposeMaps(level, {});
    Image image = RenderView(level, maps, LookingNorth(), 101, 101);
    // At 90 degrees the square (20 wide at distance 10) spans the view.
    EXPECT_NEAR(Pixel(image, 50, 50)[0], 100, 2);
    EXPECT_NEAR(Pixel(image, 25, 50)[0], 50, 3);
    EXPECT_NEAR(Pixel(image, 75, 50)[0], 150, 3);
    EXPECT_LE(Pixel(image, 0, 50)[0], 4);
    EXPECT_GE(Pixel(image, 100, 50)[0], 196);
}

TEST(LixviewRaster, FacesSeenFromBehindAreLeftOutAndTheNearestWins)
{
    LitLevel level;
    auto grey = [](float v) { return [v](int, int) { return ViewLight{v, v, v}; }; };
    level.faces.push_back(SquareFace(5, 2, 2, 2, grey(90)));  // near, small
    level.faces.push_back(SquareFace(10, 8, 2, 2, grey(30))); // far, large
    ViewFace back = SquareFace(2, 8, 2, 2, grey(250));        // nearest, but facing away
    back.normal = {0, 1, 0};
    level.faces.push_back(back);
    Image image = RenderView(level, ComposeMaps(level, {}), LookingNorth(), 101, 101);
    EXPECT_EQ(Pixel(image, 50, 50)[0], 90);
    EXPECT_EQ(Pixel(image, 50, 65)[0], 30);
    EXPECT_EQ(Pixel(image, 50, 80)[0], 18); // the background
}

TEST(LixviewRaster, FacesWithoutMapsShowTheirVertexColours)
{
    LitLevel level;
    ViewFace face = SquareFace(0, 10, 2, 2, [](int, int) { return ViewLight{}; });
    face.map = {};
    level.faces.push_back(face);
    Image image = RenderView(level, ComposeMaps(level, {}), LookingNorth(), 21, 21);
    const uint8_t* p = Pixel(image, 10, 10);
    EXPECT_EQ(p[0], 10);
    EXPECT_EQ(p[1], 20);
    EXPECT_EQ(p[2], 30);
}

TEST(LixviewRaster, AFaceThroughTheEyeIsCutAtTheNearPlane)
{
    // A floor running from behind the eye to far ahead: drawn below the
    // horizon only, nothing above it.
    LitLevel level;
    level.faces.push_back(Floor(-100, -100, 100, 100, -1, 120));
    ViewPoint view;
    view.eye = {0, 0, 0};
    view.direction = {0, 1, 0};
    Image image = RenderView(level, ComposeMaps(level, {}), view, 64, 64);
    EXPECT_EQ(Pixel(image, 32, 63)[0], 120);
    EXPECT_EQ(Pixel(image, 32, 40)[0], 120);
    EXPECT_NE(Pixel(image, 32, 20)[0], 120);
}

TEST(LixviewRaster, ThePlanLooksStraightDownOverTheWholeLevel)
{
    LitLevel level;
    level.faces.push_back(Floor(0, 0, 400, 200, 0, 77));
    int width = 0, height = 0;
    PlanImageSize(level, 100, &width, &height);
    EXPECT_EQ(width, 100);
    EXPECT_EQ(height, 50);
    Image plan = RenderView(
        level, ComposeMaps(level, {}), PlanViewPoint(level, double(width) / height), width, height);
    EXPECT_EQ(Pixel(plan, 50, 25)[0], 77);
    EXPECT_EQ(Pixel(plan, 3, 3)[0], 77);
    EXPECT_EQ(Pixel(plan, 96, 46)[0], 77);
}
