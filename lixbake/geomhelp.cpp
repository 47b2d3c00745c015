/*
 * Solves small linear systems that tie positions to texture coordinates, and keeps a few integer
 * list helpers. The solvers fill a matrix, factor it in place with LUDecompose, then pass the
 * factors and row order to LUBackSubstitute, which turns the right-hand side into the solution. A
 * zero return from LUDecompose means singular, and its factors must not be used. TextureAxes
 * derives a triangle's mapping M, N, P; PointFromUv and PrepareUvSystem work from such gradients
 * back to points.
 */
#include "geomhelp.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "lixassert.h"

namespace {

// A row maximum or pivot below this magnitude makes the matrix singular.
constexpr double kLuTiny = 1e-15;

void SetRow(LuMatrix a, int row, const Vec3& v)
{
    a[row][0] = v.x();
    a[row][1] = v.y();
    a[row][2] = v.z();
}

// Solves the 3 x 3 system with rows r0, r1, r2 and right-hand side rhs into
// out; returns 0 when singular.
int SolvePlaneSystem(const Vec3& r0, const Vec3& r1, const Vec3& r2, const float rhs[3], Vec3& out)
{
    LuMatrix a = {};
    int index[3];
    SetRow(a, 0, r0);
    SetRow(a, 1, r1);
    SetRow(a, 2, r2);
    // out is not written on this path, so a caller keeps whatever it held before.
    if (!LUDecompose(a, 3, index))
        return 0;
    float b[3] = {rhs[0], rhs[1], rhs[2]};
    LUBackSubstitute(a, index, b, 3);
    out = Vec3(b[0], b[1], b[2]);
    return 1;
}

} // namespace

// ---------------------------------------------------------------------------
// Integer lists

void ListPush(IntList& list, int value)
{
    // The newest value comes first; ListReverse restores the order of insertion.
    list.push_front(value);
}

int ListCount(const IntList& list)
{
    int count = 0;
    for (auto it = list.begin(); it != list.end(); ++it)
        count++;
    return count;
}

// Only the values move between nodes; the nodes keep their places.
void ListReverse(IntList& list)
{
    std::vector<int> values(list.begin(), list.end());
    auto back = values.rbegin();
    for (int& value : list)
        value = *back++;
}

// ---------------------------------------------------------------------------
// LU solver (Crout's method with partial pivoting and implicit row scaling)

int LUDecompose(LuMatrix a, int n, int* index)
{
    float scale[kLuSize];
    for (int i = 0; i < n; i++) {
        // The row's largest magnitude; the test below also keeps 1 / big finite.
        double big = 0.0;
        for (int j = 0; j < n; j++)
            big = std::max(big, std::fabs(double(a[i][j])));
        if (big < kLuTiny)
            return 0;
        scale[i] = static_cast<float>(1.0 / big);
    }
    for (int j = 0; j < n; j++) {
        for (int i = 0; i < j; i++) {
            double sum = a[i][j];
            for (int k = 0; k < i; k++)
                sum -= double(a[i][k]) * a[k][j];
            a[i][j] = static_cast<float>(sum);
        }
        double big = 0.0;
        int imax = j;
        // Pivots are compared relative to their row's size: for rows (10, 1000) and (1, 1) the
        // first column scores 0.01 and 1, so the second row is chosen.
        for (int i = j; i < n; i++) {
            double sum = a[i][j];
            for (int k = 0; k < j; k++)
                sum -= double(a[i][k]) * a[k][j];
            a[i][j] = static_cast<float>(sum);
            double scaled = scale[i] * std::fabs(sum);
            if (scaled >= big) { // ties go to the later row
                big = scaled;
                imax = i;
            }
        }
        if (imax != j) {
            for (int k = 0; k < n; k++)
                std::swap(a[imax][k], a[j][k]);
            // Row j is finished, so only the row moved down still needs its scale.
            scale[imax] = scale[j];
        }
        // Records the swap made at step j; the right-hand side must undergo the same swaps in the
        // same order.
        index[j] = imax;
        if (std::fabs(double(a[j][j])) < kLuTiny)
            return 0;
        if (j != n - 1) {
            double inverse = 1.0 / a[j][j];
            for (int i = j + 1; i < n; i++)
                a[i][j] = static_cast<float>(a[i][j] * inverse);
        }
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Texture solves

int TextureAxes(const Vec3& A, const Vec3& B, const Vec3& C, float ua, float va, float ub, float vb,
                float uc, float vc, const Vec3& n, Vec3& M, Vec3& N, Vec3& P)
{
    M = Vec3();
    N = Vec3();
    P = Vec3();

    // Unknowns (M.x, M.y, M.z, N.x, N.y, N.z).
    Vec3 ab = B - A;
    Vec3 ac = C - A;
    LuMatrix a = {};
    float b[kLuSize];
    for (int k = 0; k < 3; k++) {
        a[0][k] = ab[k];     // M.(B - A)
        a[1][k] = ac[k];     // M.(C - A)
        a[2][k + 3] = ab[k]; // N.(B - A)
        a[3][k + 3] = ac[k]; // N.(C - A)
        a[4][k] = n[k];      // M.n
        a[5][k + 3] = n[k];  // N.n
    }
    b[0] = static_cast<float>(double(ub) - ua);
    b[1] = static_cast<float>(double(uc) - ua);
    b[2] = static_cast<float>(double(vb) - va);
    b[3] = static_cast<float>(double(vc) - va);
    b[4] = 0.0f;
    b[5] = 0.0f;
    int index[kLuSize];
    if (!LUDecompose(a, kLuSize, index))
        return 0;
    LUBackSubstitute(a, index, b, kLuSize);
    M = Vec3(b[0], b[1], b[2]);
    N = Vec3(b[3], b[4], b[5]);

    // The mapping is u = M.(X - P), v = N.(X - P), so P is the point of the triangle's plane where
    // both are 0. With A = (64, 0, 0), ua = 1 and M = (1/64, 0, 0), M.P = 1 - 1 = 0. Constant u or
    // v, or parallel gradients, make this solve fail with M and N already set.
    float rhs[3] = {static_cast<float>(Dot(M, A) - ua), static_cast<float>(Dot(N, A) - va),
                    static_cast<float>(Dot(n, A))};
    return SolvePlaneSystem(M, N, n, rhs, P);
}

// Factors the matrix PointFromUv would use, leaving the factors in a. Adding du to rhs[0] and dv
// to rhs[1] gives the right-hand side for a shifted point. M, N and n must be linearly
// independent.
int PrepareUvSystem(const Vec3& n, const Vec3& M, const Vec3& N, const Vec3& p, LuMatrix a,
                    float rhs[3], int index[3])
{
    SetRow(a, 0, M);
    SetRow(a, 1, N);
    SetRow(a, 2, n);
    if (!LUDecompose(a, 3, index))
        GEOM_ASSERT(0);
    rhs[0] = static_cast<float>(Dot(p, M));
    rhs[1] = static_cast<float>(Dot(p, N));
    rhs[2] = static_cast<float>(Dot(p, n));
    return 1;
}

// Finds q in the plane through p with normal n, where u and v differ from those at p by du and dv.
int PointFromUv(float du, float dv, const Vec3& n, const Vec3& M, const Vec3& N, const Vec3& p,
                Vec3& q)
{
    float rhs[3] = {static_cast<float>(Dot(p, M) + du), static_cast<float>(Dot(p, N) + dv),
                    static_cast<float>(Dot(p, n))};
    return SolvePlaneSystem(M, N, n, rhs, q);
}
