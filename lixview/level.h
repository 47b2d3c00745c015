// lixview's model of a lit level: what the engine would draw, whichever file
// it came from. Every face is a list of triangles whose corners carry their
// position, their place on the face's light map and their vertex colour;
// light is kept in the byte units of the stored maps (0..255, 240 being
// where lixbake clamps).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ViewVec {
    double x = 0, y = 0, z = 0;
};

inline ViewVec operator+(ViewVec a, ViewVec b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline ViewVec operator-(ViewVec a, ViewVec b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline ViewVec operator*(ViewVec a, double s)
{
    return {a.x * s, a.y * s, a.z * s};
}
inline double Dot(ViewVec a, ViewVec b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline ViewVec Cross(ViewVec a, ViewVec b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
ViewVec Normalized(ViewVec v); // v itself when it has no length

// Light of one lixel or vertex, r g b in byte units (maps stored as bytes
// give r = g = b).
struct ViewLight {
    float r = 0, g = 0, b = 0;
};

// A face's light map: width x height lixels, row-major (row = v).
struct ViewMap {
    int width = 0;
    int height = 0;
    std::vector<ViewLight> lixels;
};

// One dimmer's map of a face: the same grid as the face's own map.
struct ViewDimmerMap {
    int dimmer = 0;
    std::vector<uint8_t> bytes;
};

struct ViewCorner {
    ViewVec position;
    double lu = 0, lv = 0; // lixel coordinates on the face's map; lixel (k, r) is at (k, r)
    double tu = 0, tv = 0; // texture coordinates
    ViewLight color;       // vertex colour, drawn where the face has no map
};

struct ViewFace {
    ViewVec normal;                  // the side the face is seen from
    std::vector<ViewCorner> corners; // three per triangle
    ViewMap map;                     // width 0 when the face has no light map
    std::vector<ViewDimmerMap> dimmerMaps;
};

struct ViewDimmer {
    std::string name;
    ViewLight tint{1, 1, 1}; // the hue of its light, brightest component 1
};

struct ViewCamera {
    bool present = false;
    ViewVec origin;
    ViewVec direction;
};

struct LitLevel {
    std::string form; // "OBM", "TN3" or "TN3 (MEAT)"
    std::vector<ViewFace> faces;
    std::vector<ViewDimmer> dimmers;
    ViewCamera camera; // the level's camera entity, when it has one
};
