// Small levels built in code for the lighting beyond direct light (suns,
// soft shadows, ambient occlusion, bounced light): rectangles on the
// standard mapping, one BSP node holding every face in the order added
// (so a face is shadowed from a light only by faces added before it), and
// one face lit through the pass's own per-face lighting.
#pragma once

#include "light.h"
#include "world.h"

class ExtraWorld {
public:
    // A rectangle from corner along the edges a and b, facing a x b, with
    // the ambient colour; returns the face.
    int AddRect(const Vec3& corner, const Vec3& a, const Vec3& b, const Vec3& ambient = Vec3());
    // A sun shining along direction (any length) of colour, in dimmer
    // group dimmer (-1: static); returns its index.
    int AddSun(const Vec3& direction, const Vec3& color, int dimmer = -1);
    int AddLight(const ::Light& light);
    // A dimmer named dim_<n> per call; returns its index.
    int AddDimmer();

    // Lights face f as the pass does (light assignment, scene, extras,
    // bounce) and returns the result; its static map is reduced with no
    // filter, so its lixels are the lit grid's.
    FaceLightResult LightOne(int f);

    // The lixel of a lit map nearest the world point.
    static const Lixel& Nearest(const LightMap& map, const Vec3& point);
    // The mean colour of a lixel array's Inside lixels.
    static Vec3 InsideMean(const LixelArray& lixels);

    World world;
};
