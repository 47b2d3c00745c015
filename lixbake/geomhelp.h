// The small mathematical toolkit of lixbake: the three-float vector, integer
// lists, a Crout LU solver for up to six unknowns and the texture solves that
// relate a plane's texture coordinates to world points. Nothing here keeps
// state between calls, so every function may run on any thread.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <forward_list>

// Smallest length or dot product the lighting treats as non-zero.
constexpr double EPS_DOT = 0.001;

// Three floats for positions, directions, normals, colours (r, g, b) and
// texture bounds (u, v, 0). Arithmetic is done in double precision and the
// results stored as floats.
class Vec3 {
public:
    float e[3] = {0.0f, 0.0f, 0.0f};

    Vec3() = default;
    Vec3(double x, double y, double z)
        : e{static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)}
    {}

    float x() const { return e[0]; }
    float y() const { return e[1]; }
    float z() const { return e[2]; }
    float& operator[](int i) { return e[i]; }
    float operator[](int i) const { return e[i]; }

    // Euclidean length.
    float Len() const;
    // a = a x b.
    Vec3& CrossRight(const Vec3& b);
    // a = b x a.
    Vec3& CrossLeft(const Vec3& b);
    // Each component replaced by b's when b's is smaller.
    Vec3& MinWith(const Vec3& b);
    // Each component replaced by b's when b's is larger.
    Vec3& MaxWith(const Vec3& b);
};

Vec3 operator+(const Vec3& a, const Vec3& b);
Vec3 operator-(const Vec3& a, const Vec3& b);
Vec3 operator*(const Vec3& a, double s);
// Divides each component by s.
Vec3 operator/(const Vec3& a, double s);
// a.x*b.x + a.y*b.y + a.z*b.z in double precision.
double Dot(const Vec3& a, const Vec3& b);
// a x b as a new vector.
Vec3 Cross(const Vec3& a, const Vec3& b);
// Length of a - b, each component difference first rounded to float.
double Distance(const Vec3& a, const Vec3& b);
// The sum of squares Distance takes the square root of.
double SquaredDistance(const Vec3& a, const Vec3& b);

// The vector operations are defined here, inline, because the lighting
// calls them for every lixel, light and occluder; out of line the calls
// cost more than the arithmetic.

inline Vec3 operator+(const Vec3& a, const Vec3& b)
{
    return Vec3(double(a.x()) + b.x(), double(a.y()) + b.y(), double(a.z()) + b.z());
}

inline Vec3 operator-(const Vec3& a, const Vec3& b)
{
    return Vec3(double(a.x()) - b.x(), double(a.y()) - b.y(), double(a.z()) - b.z());
}

inline Vec3 operator*(const Vec3& a, double s)
{
    return Vec3(a.x() * s, a.y() * s, a.z() * s);
}

inline Vec3 operator/(const Vec3& a, double s)
{
    return Vec3(a.x() / s, a.y() / s, a.z() / s);
}

inline double Dot(const Vec3& a, const Vec3& b)
{
    return double(a.x()) * b.x() + double(a.y()) * b.y() + double(a.z()) * b.z();
}

inline Vec3 Cross(const Vec3& a, const Vec3& b)
{
    return Vec3(double(a.y()) * b.z() - double(a.z()) * b.y(),
                double(a.z()) * b.x() - double(a.x()) * b.z(),
                double(a.x()) * b.y() - double(a.y()) * b.x());
}

inline double SquaredDistance(const Vec3& a, const Vec3& b)
{
    double sum = 0.0;
    for (int i = 0; i < 3; i++) {
        double d = static_cast<float>(double(a[i]) - b[i]);
        sum += d * d;
    }
    return sum;
}

inline double Distance(const Vec3& a, const Vec3& b)
{
    return std::sqrt(SquaredDistance(a, b));
}

inline float Vec3::Len() const
{
    return static_cast<float>(std::sqrt(Dot(*this, *this)));
}

inline Vec3& Vec3::CrossRight(const Vec3& b)
{
    *this = Cross(*this, b);
    return *this;
}

inline Vec3& Vec3::CrossLeft(const Vec3& b)
{
    *this = Cross(b, *this);
    return *this;
}

inline Vec3& Vec3::MinWith(const Vec3& b)
{
    for (int i = 0; i < 3; i++)
        if (b.e[i] < e[i])
            e[i] = b.e[i];
    return *this;
}

inline Vec3& Vec3::MaxWith(const Vec3& b)
{
    for (int i = 0; i < 3; i++)
        if (b.e[i] > e[i])
            e[i] = b.e[i];
    return *this;
}

// The bits of a float, for telling equal-looking points apart (0 and -0).
inline uint32_t FloatBits(float v)
{
    return std::bit_cast<uint32_t>(v);
}

// True when a and b hold the same bits.
inline bool SameBits(const Vec3& a, const Vec3& b)
{
    return std::memcmp(a.e, b.e, sizeof a.e) == 0;
}

// True when every coordinate of v is finite.
inline bool IsFinite(const Vec3& v)
{
    return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z());
}

// ---------------------------------------------------------------------------
// Integer lists: singly linked, new values pushed at the head.
using IntList = std::forward_list<int>;

// Pushes value at the head of list.
void ListPush(IntList& list, int value);
// Number of values in list.
int ListCount(const IntList& list);
// Reverses the values in place; the nodes stay where they are.
void ListReverse(IntList& list);

// ---------------------------------------------------------------------------
// LU solver. Rows are kLuSize floats apart whatever the size n (n <= 6).
constexpr int kLuSize = 6;
using LuMatrix = float[kLuSize][kLuSize];

// Replaces the n x n block of a by its Crout LU decomposition with partial
// pivoting and implicit row scaling; the row interchanges go to index.
// Returns 0 when a row maximum or a pivot is below 1e-15 in magnitude.
int LUDecompose(LuMatrix a, int n, int* index);
// Solves a.x = b in place in b for a decomposed by LUDecompose. Inline:
// the layout solves twice for every lixel, and a known n unrolls it.
inline void LUBackSubstitute(const LuMatrix a, const int* index, float* b, int n)
{
    int first = -1; // first non-zero element of b once permuted
    for (int i = 0; i < n; i++) {
        int ip = index[i];
        double sum = b[ip];
        b[ip] = b[i];
        if (first >= 0) {
            for (int j = first; j < i; j++)
                sum -= double(a[i][j]) * b[j];
        } else if (sum != 0.0) {
            first = i;
        }
        b[i] = static_cast<float>(sum);
    }
    for (int i = n - 1; i >= 0; i--) {
        double sum = b[i];
        for (int j = i + 1; j < n; j++)
            sum -= double(a[i][j]) * b[j];
        b[i] = static_cast<float>(sum / a[i][i]);
    }
}

// ---------------------------------------------------------------------------
// Texture solves.

// The gradients M of u and N of v over the plane of triangle A, B, C with
// normal n, and the point P of the plane where u = v = 0. M, N, P start at
// zero; returns 0 when a system is singular (what was computed stays).
int TextureAxes(const Vec3& A, const Vec3& B, const Vec3& C, float ua, float va, float ub, float vb,
                float uc, float vc, const Vec3& n, Vec3& M, Vec3& N, Vec3& P);
// Decomposes the matrix with rows M, N, n into a and index and sets
// rhs = (p.M, p.N, p.n); the points of the plane are then solved with
// LUBackSubstitute. A singular matrix fails a check. Returns 1.
int PrepareUvSystem(const Vec3& n, const Vec3& M, const Vec3& N, const Vec3& p, LuMatrix a,
                    float rhs[3], int index[3]);
// The point q of the plane through p whose texture coordinates differ from
// p's by (du, dv). Returns 0 when the matrix is singular, else 1.
int PointFromUv(float du, float dv, const Vec3& n, const Vec3& M, const Vec3& N, const Vec3& p,
                Vec3& q);
