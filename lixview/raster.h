// The software renderer: the level's triangles drawn with their shown light
// maps (bilinear between lixel centres) or their vertex colours, faces seen
// from behind left out, nearest surface in front.
#pragma once

#include <vector>

#include "image.h"
#include "level.h"
#include "shade.h"

struct ViewPoint {
    ViewVec eye;
    ViewVec direction;         // where the view looks
    double fieldOfView = 70;   // vertical, degrees (perspective)
    bool orthographic = false; // plan views
    double halfHeight = 0;     // orthographic: world units from the centre to the top
    ViewVec up{0, 0, 1};       // world up; the plan view uses +y
};

struct LevelBounds {
    ViewVec min, max;
    bool empty = true;
};
LevelBounds BoundsOf(const LitLevel& level);

// The level's camera when it has one, else a view from above one corner
// towards the middle (the rooms seen through their ceilings, which face
// away from it).
ViewPoint DefaultViewPoint(const LitLevel& level, bool useCamera = true);
// Straight down over the whole level, for an image of that aspect.
ViewPoint PlanViewPoint(const LitLevel& level, double aspect);
// The plan image's size: longest side `size`, the level's aspect.
void PlanImageSize(const LitLevel& level, int size, int* width, int* height);

Image RenderView(const LitLevel& level, const std::vector<ShownMap>& maps, const ViewPoint& view,
                 int width, int height);
