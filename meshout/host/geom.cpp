/*
 * Vector, transform and box arithmetic built on a few primitives. Point transforms and matrix
 * products both go through VectorTransform, which applies the upper 3x3 alone, and row 3 is added
 * separately. Inverse and the matrix builders start from the identity that the default constructor
 * gives and set only the rows they need. Boxes start inverted, so growing one needs no special
 * case for the first point.
 */
#include "geom.h"

#include <cmath>

namespace {
// Coordinates must stay within this magnitude for the first point added to replace both corners.
constexpr float EMPTY_BOX_EXTENT = 1.0e30f;
}

float Point3::Length() const
{
    return std::sqrt(x * x + y * y + z * z);
}

Point3 CrossProd(const Point3& a, const Point3& b)
{
    return Point3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

float DotProd(const Point3& a, const Point3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

Point3 Normalize(const Point3& p)
{
    float len = p.Length();
    // Keeps the zero vector out of the division, where 0 / 0 would give NaN.
    if (len <= 0.0f)
        return Point3();
    // Adding zero turns a negative zero into a plain one, so that axes
    // print as 0 rather than -0.
    return Point3(p.x / len + 0.0f, p.y / len + 0.0f, p.z / len + 0.0f);
}

Matrix3::Matrix3()
{
    rows[0] = Point3(1, 0, 0);
    rows[1] = Point3(0, 1, 0);
    rows[2] = Point3(0, 0, 1);
}

Point4 Matrix3::GetColumn(int i) const
{
    return Point4{rows[0][i], rows[1][i], rows[2][i], rows[3][i]};
}

void Matrix3::NoRot()
{
    rows[0] = Point3(1, 0, 0);
    rows[1] = Point3(0, 1, 0);
    rows[2] = Point3(0, 0, 1);
}

Matrix3 Matrix3::operator*(const Matrix3& m) const
{
    Matrix3 r;
    for (int i = 0; i < 3; ++i)
        r.rows[i] = VectorTransform(m, rows[i]);
    // Row 3 is a point, so it also picks up m's translation. The left operand applies first: a
    // move by (1, 0, 0) times a scale by 2 has the translation (2, 0, 0).
    r.rows[3] = rows[3] * m;
    return r;
}

Point3 operator*(const Point3& p, const Matrix3& m)
{
    return VectorTransform(m, p) + m.GetTrans();
}

Point3 VectorTransform(const Matrix3& m, const Point3& v)
{
    return m.GetRow(0) * v.x + m.GetRow(1) * v.y + m.GetRow(2) * v.z;
}

Matrix3 Inverse(const Matrix3& m)
{
    Point3 a = m.GetRow(0), b = m.GetRow(1), c = m.GetRow(2);
    float det = DotProd(a, CrossProd(b, c));
    if (det == 0.0f)
        return Matrix3();
    // The inverse of a 3x3 with rows a, b, c has the columns b x c, c x a
    // and a x b, divided by the determinant.
    Point3 c0 = CrossProd(b, c) / det, c1 = CrossProd(c, a) / det, c2 = CrossProd(a, b) / det;
    Matrix3 r;
    r.SetRow(0, Point3(c0.x, c1.x, c2.x));
    r.SetRow(1, Point3(c0.y, c1.y, c2.y));
    r.SetRow(2, Point3(c0.z, c1.z, c2.z));
    // Needs rows 0 to 2 of r in place, since the offset is undone in the inverted axes. A scale by
    // 2 with translation (4, 0, 0) inverts to a scale by 0.5 with translation (-2, 0, 0).
    r.SetTrans(-VectorTransform(r, m.GetTrans()));
    return r;
}

Matrix3 TransMatrix(const Point3& t)
{
    Matrix3 r;
    r.SetTrans(t);
    return r;
}

Matrix3 ScaleMatrix(const Point3& s)
{
    Matrix3 r;
    r.SetRow(0, Point3(s.x, 0, 0));
    r.SetRow(1, Point3(0, s.y, 0));
    r.SetRow(2, Point3(0, 0, s.z));
    return r;
}

Matrix3 RotateXMatrix(float angle)
{
    float c = std::cos(angle), s = std::sin(angle);
    Matrix3 r;
    // Rows are axis images: at a quarter turn the y axis lands on z.
    r.SetRow(1, Point3(0, c, s));
    r.SetRow(2, Point3(0, -s, c));
    return r;
}

Matrix3 RotateYMatrix(float angle)
{
    float c = std::cos(angle), s = std::sin(angle);
    Matrix3 r;
    // The minus sign sits in the first row here, because a positive turn takes z towards x and x
    // towards -z.
    r.SetRow(0, Point3(c, 0, -s));
    r.SetRow(2, Point3(s, 0, c));
    return r;
}

Matrix3 RotateZMatrix(float angle)
{
    float c = std::cos(angle), s = std::sin(angle);
    Matrix3 r;
    r.SetRow(0, Point3(c, s, 0));
    r.SetRow(1, Point3(-s, c, 0));
    return r;
}

void Box3::Init()
{
    pmin = Point3(EMPTY_BOX_EXTENT, EMPTY_BOX_EXTENT, EMPTY_BOX_EXTENT);
    pmax = -pmin;
}

bool Box3::IsEmpty() const
{
    return pmin.x > pmax.x || pmin.y > pmax.y || pmin.z > pmax.z;
}

Box3& Box3::operator+=(const Point3& p)
{
    for (int i = 0; i < 3; ++i) {
        // Two independent tests, not an else: the first point must set both corners.
        if (p[i] < pmin[i])
            pmin[i] = p[i];
        if (p[i] > pmax[i])
            pmax[i] = p[i];
    }
    return *this;
}

Box3& Box3::operator+=(const Box3& b)
{
    // The inverted corners of an empty box would otherwise stretch this one to the full extent on
    // every axis.
    if (!b.IsEmpty()) {
        *this += b.pmin;
        *this += b.pmax;
    }
    return *this;
}
