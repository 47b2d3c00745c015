// Small levels made in code for the renderer, packer and writer tests.
#pragma once

#include "level.h"

// A square face in the plane y = y0, seen from -y, spanning x and z from
// -half to half, with a map of width x height lixels whose lixel centres
// run from corner to corner (lixel (0, 0) at x = -half, z = -half); every
// lixel's light is given by light(k, r).
template <typename Light>
ViewFace SquareFace(double y0, double half, int width, int height, Light light)
{
    ViewFace face;
    face.normal = {0, -1, 0};
    face.map.width = width;
    face.map.height = height;
    for (int r = 0; r < height; r++)
        for (int k = 0; k < width; k++)
            face.map.lixels.push_back(light(k, r));
    auto corner = [&](double x, double z) {
        ViewCorner c;
        c.position = {x, y0, z};
        c.lu = (x + half) / (2 * half) * (width - 1);
        c.lv = (z + half) / (2 * half) * (height - 1);
        c.color = {10, 20, 30};
        return c;
    };
    ViewCorner a = corner(-half, -half), b = corner(half, -half), c = corner(half, half),
               d = corner(-half, half);
    face.corners = {a, b, c, a, c, d};
    return face;
}
