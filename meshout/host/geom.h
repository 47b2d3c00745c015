// Points, 4x3 transforms and axis-aligned boxes of the host. Transforms
// follow the row-vector convention: a point p becomes p * M, rows 0 to 2
// are the images of the x, y and z axes and row 3 is the translation.
#pragma once

class Point3 {
public:
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    Point3() = default;
    Point3(float px, float py, float pz) : x(px), y(py), z(pz) {}
    float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
    Point3 operator+(const Point3& o) const { return Point3(x + o.x, y + o.y, z + o.z); }
    Point3 operator-(const Point3& o) const { return Point3(x - o.x, y - o.y, z - o.z); }
    Point3 operator*(float s) const { return Point3(x * s, y * s, z * s); }
    Point3 operator/(float s) const { return Point3(x / s, y / s, z / s); }
    Point3 operator-() const { return Point3(-x, -y, -z); }
    Point3& operator+=(const Point3& o)
    {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
    bool operator==(const Point3& o) const { return x == o.x && y == o.y && z == o.z; }
    float Length() const;
};

// Cross product.
Point3 CrossProd(const Point3& a, const Point3& b);
float DotProd(const Point3& a, const Point3& b);
// Unit vector of p; the zero vector stays zero.
Point3 Normalize(const Point3& p);

struct Point4 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;
};

class Matrix3 {
public:
    // The identity.
    Matrix3();
    Point3 GetRow(int i) const { return rows[i]; }
    void SetRow(int i, const Point3& p) { rows[i] = p; }
    Point3 GetTrans() const { return rows[3]; }
    void SetTrans(const Point3& p) { rows[3] = p; }
    // Column i as (row0[i], row1[i], row2[i], row3[i]).
    Point4 GetColumn(int i) const;
    // Clears the translation.
    void NoTrans() { rows[3] = Point3(); }
    // Replaces the upper 3x3 by the identity, keeping the translation.
    void NoRot();
    Matrix3 operator*(const Matrix3& m) const;

private:
    Point3 rows[4];
};

// p * m: the point transformed, translation included.
Point3 operator*(const Point3& p, const Matrix3& m);
// The vector transformed by the upper 3x3 only.
Point3 VectorTransform(const Matrix3& m, const Point3& v);
// Inverse of an affine transform; a singular upper 3x3 gives the identity.
Matrix3 Inverse(const Matrix3& m);
Matrix3 TransMatrix(const Point3& t);
Matrix3 ScaleMatrix(const Point3& s);
// Rotations by an angle in radians about one axis (right-handed).
Matrix3 RotateXMatrix(float angle);
Matrix3 RotateYMatrix(float angle);
Matrix3 RotateZMatrix(float angle);

class Box3 {
public:
    Point3 pmin;
    Point3 pmax;

    // Empty box.
    Box3() { Init(); }
    Box3(const Point3& lo, const Point3& hi) : pmin(lo), pmax(hi) {}
    // Makes the box empty: min above max on every axis.
    void Init();
    bool IsEmpty() const;
    Point3 Min() const { return pmin; }
    Point3 Max() const { return pmax; }
    Point3 Center() const { return (pmin + pmax) * 0.5f; }
    // Grows the box to hold the point.
    Box3& operator+=(const Point3& p);
    // Grows the box to hold the other box; an empty box adds nothing.
    Box3& operator+=(const Box3& b);
};
