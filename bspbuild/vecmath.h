// Three doubles for positions, normals and directions. Values that end up in
// the BSP file are kept at the precision the table writer prints them with
// (see numform.h), so every check made here holds on the file as read back.
#pragma once

#include <cmath>

struct Vec3 {
    double x = 0.0, y = 0.0, z = 0.0;
};

inline Vec3 operator+(const Vec3& a, const Vec3& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline Vec3 operator-(const Vec3& a, const Vec3& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Vec3 operator*(const Vec3& a, double s)
{
    return {a.x * s, a.y * s, a.z * s};
}
inline double Dot(const Vec3& a, const Vec3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline Vec3 Cross(const Vec3& a, const Vec3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double Length(const Vec3& a)
{
    return std::sqrt(Dot(a, a));
}
// a scaled to unit length.
inline Vec3 Normalized(const Vec3& a)
{
    return a * (1.0 / Length(a));
}
// a + (b - a) * t.
inline Vec3 Lerp(const Vec3& a, const Vec3& b, double t)
{
    return a + (b - a) * t;
}
// Twice the area of triangle a, b, c, as the vector (b - a) x (c - a).
inline Vec3 TriangleCross(const Vec3& a, const Vec3& b, const Vec3& c)
{
    return Cross(b - a, c - a);
}
