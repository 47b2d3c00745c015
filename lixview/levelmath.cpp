// Small pieces of the model both readers share.
#include <algorithm>
#include <cmath>

#include "readers.h"

namespace {
constexpr double kLixelSize = 16.0; // world units between lixel centres
}

ViewVec Normalized(ViewVec v)
{
    double length = std::sqrt(Dot(v, v));
    return length > 0 ? v * (1.0 / length) : v;
}

// Projects the offset from origin onto m and n, which must be unit vectors or the result is
// scaled: a point 40 units along m gives lu = 40 / 16 = 2.5.
void LixelCoordinates(ViewVec point, ViewVec origin, ViewVec m, ViewVec n, double* lu, double* lv)
{
    ViewVec d = point - origin;
    *lu = Dot(d, m) / kLixelSize;
    *lv = Dot(d, n) / kLixelSize;
}

void SetDimmerTints(LitLevel& level, const std::vector<std::vector<ViewLight>>& colorsByDimmer)
{
    for (size_t d = 0; d < level.dimmers.size() && d < colorsByDimmer.size(); d++) {
        double r = 0, g = 0, b = 0;
        for (const ViewLight& c : colorsByDimmer[d]) {
            r += c.r;
            g += c.g;
            b += c.b;
        }
        // Dividing by the largest sum keeps the hue: sums 200, 100, 50 give 1, 0.5, 0.25. A dimmer
        // without colours, or with black alone, keeps its default white tint.
        double top = std::max({r, g, b});
        if (top > 0)
            level.dimmers[d].tint = {float(r / top), float(g / top), float(b / top)};
    }
}

ViewCamera CameraFromRightAxis(ViewVec origin, ViewVec right)
{
    // Up cross right drops any pitch: right (1, 0, 0) gives forward (0, 1, 0).
    ViewVec forward = Cross({0, 0, 1}, right);
    if (Dot(forward, forward) < 1e-12)
        forward = {0, 1, 0}; // a camera looking straight up or down: no level heading
    return {true, origin, Normalized(forward)};
}
