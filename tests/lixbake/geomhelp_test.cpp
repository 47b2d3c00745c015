/*
 * Checks vector arithmetic, integer lists, a small linear solver and texture-mapping helpers on
 * inputs whose answers can be worked out by hand. The solver tests run LUDecompose, which
 * overwrites the matrix and fills a row-index array, and then LUBackSubstitute, which needs both
 * and turns the right-hand side into the solution in place. The texture tests go between corner
 * points with u, v values and the axes M, N and origin P, and check that a system prepared once
 * gives the same points as PointFromUv. Singular input is reported by a return of 0, except in
 * PrepareUvSystem, which ends the process.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <vector>

#include "geomhelp.h"

namespace {

// A tolerance of 0 asks for exact equality, which suits small whole numbers and halves because
// float holds them exactly.
void ExpectVec(const Vec3& v, double x, double y, double z, double tolerance = 1e-6)
{
    EXPECT_NEAR(v.x(), x, tolerance);
    EXPECT_NEAR(v.y(), y, tolerance);
    EXPECT_NEAR(v.z(), z, tolerance);
}

TEST(Vec3Ops, ArithmeticAndProducts)
{
    Vec3 a(1, 2, 3), b(4, -5, 6);
    // Three coordinates of 4 bytes each, with no padding between or after them.
    EXPECT_EQ(sizeof(Vec3), 12u);
    ExpectVec(Vec3(), 0, 0, 0, 0);
    ExpectVec(a + b, 5, -3, 9, 0);
    ExpectVec(a - b, -3, 7, -3, 0);
    ExpectVec(a * 2.0, 2, 4, 6, 0);
    ExpectVec(a / 2.0, 0.5, 1, 1.5, 0);
    EXPECT_DOUBLE_EQ(Dot(a, b), 4 - 10 + 18);
    EXPECT_FLOAT_EQ(Vec3(3, 4, 12).Len(), 13.0f);
    ExpectVec(Cross(a, b), 2 * 6 - 3 * -5, 3 * 4 - 1 * 6, 1 * -5 - 2 * 4, 0);
    Vec3 right = a;
    right.CrossRight(b);
    ExpectVec(right, 27, 6, -13, 0);
    Vec3 left = a;
    // CrossLeft puts its argument on the left, giving b x a, so each sign is the reverse of
    // CrossRight's (27, 6, -13).
    left.CrossLeft(b);
    ExpectVec(left, -27, -6, 13, 0);
    EXPECT_DOUBLE_EQ(Distance(Vec3(1, 1, 1), Vec3(4, 5, 1)), 5.0);
}

TEST(Vec3Ops, ToleranceIsTheDecimalThousandth)
{
    // Compared with doubles and floats alike: a float length of 0.001
    // (0.0010000000475) lies above it, a double just below it does not.
    EXPECT_EQ(double(EPS_DOT), 0.001);
    EXPECT_TRUE(Vec3(0.001, 0, 0).Len() > EPS_DOT);
    EXPECT_FALSE(0.000999999999 > EPS_DOT);
}

TEST(Vec3Ops, MinAndMaxInPlace)
{
    Vec3 low(1, 5, -2), high(1, 5, -2);
    Vec3 other(3, -1, -2);
    // Each coordinate is compared on its own, so the result (1, -1, -2) is neither of the two
    // inputs.
    low.MinWith(other);
    high.MaxWith(other);
    ExpectVec(low, 1, -1, -2, 0);
    ExpectVec(high, 3, 5, -2, 0);
}

TEST(Vec3Ops, FiniteOnlyWhenEveryCoordinateIs)
{
    const float inf = INFINITY, nan = NAN;
    // 3e38 is close to the largest float, about 3.4e38; a check by way of the squared length in
    // float would overflow and reject this finite vector.
    EXPECT_TRUE(IsFinite(Vec3(0, -3e38, 3e38)));
    for (int axis = 0; axis < 3; axis++)
        for (float bad : {inf, -inf, nan}) {
            Vec3 v(1, 2, 3);
            v[axis] = bad;
            EXPECT_FALSE(IsFinite(v)) << axis << " " << bad;
        }
}

std::vector<int> Values(const IntList& list)
{
    return std::vector<int>(list.begin(), list.end());
}

TEST(IntLists, PushCountAndReverseKeepNodes)
{
    IntList list;
    EXPECT_EQ(ListCount(list), 0);
    // Reversing an empty list must leave it empty.
    ListReverse(list);
    // Each push goes to the front, so pushing 3, 2, 1 reads back as 1, 2, 3.
    for (int v : {3, 2, 1})
        ListPush(list, v);
    EXPECT_EQ(Values(list), (std::vector<int>{1, 2, 3}));
    const int* firstNode = &*list.begin();
    ListReverse(list);
    EXPECT_EQ(Values(list), (std::vector<int>{3, 2, 1}));
    // The head node keeps its address while its value goes from 1 to 3: the reversal moves values
    // between nodes and does not relink them.
    EXPECT_EQ(&*list.begin(), firstNode);
    EXPECT_EQ(ListCount(list), 3);
}

// Solves a.x = b and returns x.
std::vector<float> Solve(const std::vector<std::vector<float>>& rows, std::vector<float> b, int* ok)
{
    LuMatrix a = {};
    int n = int(rows.size());
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++)
            a[i][j] = rows[i][j];
    int index[kLuSize];
    *ok = LUDecompose(a, n, index);
    // When the decomposition fails, b comes back unsolved, so callers must look at ok before they
    // use the result.
    if (*ok)
        LUBackSubstitute(a, index, b.data(), n);
    return b;
}

TEST(LuSolver, SolvesSystemsThatNeedPivoting)
{
    int ok = 0;
    // The zero first pivot forces a row interchange.
    std::vector<float> x = Solve({{0, 2, 1}, {1, 1, 1}, {2, 1, 3}}, {7, 6, 13}, &ok);
    ASSERT_EQ(ok, 1);
    EXPECT_NEAR(x[0], 1, 1e-5);
    EXPECT_NEAR(x[1], 2, 1e-5);
    EXPECT_NEAR(x[2], 3, 1e-5);

    // Off the diagonal stand whole numbers from -2 to 2. Five of them in a row add up to at most 8
    // in magnitude, less than the 10 on the diagonal, so the matrix cannot be singular.
    std::vector<std::vector<float>> six(6, std::vector<float>(6, 0));
    std::vector<float> want = {1, -2, 3, -4, 5, -6}, rhs(6, 0);
    for (int i = 0; i < 6; i++)
        for (int j = 0; j < 6; j++)
            six[i][j] = (i == j) ? 10.0f : float((i * 7 + j * 3) % 5) - 2.0f;
    // The right-hand side is computed from the wanted solution, so the solver has to give that
    // solution back.
    for (int i = 0; i < 6; i++)
        for (int j = 0; j < 6; j++)
            rhs[i] += six[i][j] * want[j];
    x = Solve(six, rhs, &ok);
    ASSERT_EQ(ok, 1);
    for (int i = 0; i < 6; i++)
        EXPECT_NEAR(x[i], want[i], 1e-4);
}

TEST(LuSolver, ZeroRowAndDependentRowsAreSingular)
{
    int ok = 1;
    Solve({{1, 2}, {0, 0}}, {1, 1}, &ok);
    EXPECT_EQ(ok, 0);
    // No row is zero at the start here. Taking out multiples of (1, 0, 1) leaves (0, 2, 2) and (0,
    // 4, 4), and the next step leaves a last pivot of 0.
    Solve({{1, 2, 3}, {2, 4, 6}, {1, 0, 1}}, {1, 1, 1}, &ok);
    EXPECT_EQ(ok, 0);
}

TEST(LuSolver, TiesGoToTheLaterRow)
{
    // Both rows scale to 1 in column 0: the later row becomes the pivot.
    LuMatrix a = {{1, 1}, {1, -1}};
    int index[2];
    ASSERT_EQ(LUDecompose(a, 2, index), 1);
    EXPECT_EQ(index[0], 1);
    EXPECT_FLOAT_EQ(a[0][0], 1);
    EXPECT_FLOAT_EQ(a[0][1], -1);
}

TEST(LuSolver, PivotsAreChosenByScaledMagnitude)
{
    // Row 0 has the larger element in column 0, but scaled by its row's
    // largest element (1000) it is the smaller: row 1 becomes the pivot.
    LuMatrix a = {{1, 1000}, {0.5f, 0.1f}};
    int index[2];
    ASSERT_EQ(LUDecompose(a, 2, index), 1);
    EXPECT_EQ(index[0], 1);
    EXPECT_FLOAT_EQ(a[0][0], 0.5f);
    EXPECT_FLOAT_EQ(a[0][1], 0.1f);
}

TEST(LuSolver, SingularBelowAnAbsoluteThreshold)
{
    struct Case {
        float small;
        int ok;
    };
    // The test is absolute: a tiny but well-conditioned matrix still fails.
    for (Case c : {Case{1e-16f, 0}, Case{9e-16f, 0}, Case{2e-15f, 1}, Case{1e-14f, 1}}) {
        // Scaled by its own row the first pivot would be 1 in each case, so its raw size decides:
        // the limit lies between 9e-16 and 2e-15.
        LuMatrix a = {{c.small, 0}, {0, 1}};
        int index[2];
        EXPECT_EQ(LUDecompose(a, 2, index), c.ok) << c.small;
    }
}

TEST(TextureSolves, AxisAlignedTriangle)
{
    // The 9s show that the outputs are really written.
    Vec3 M(9, 9, 9), N(9, 9, 9), P(9, 9, 9);
    int ok = TextureAxes(
        Vec3(0, 0, 0), Vec3(10, 0, 0), Vec3(0, 10, 0), 0, 0, 10, 0, 0, 10, Vec3(0, 0, 1), M, N, P);
    EXPECT_EQ(ok, 1);
    ExpectVec(M, 1, 0, 0);
    ExpectVec(N, 0, 1, 0);
    ExpectVec(P, 0, 0, 0);
}

TEST(TextureSolves, OffsetAndScaledMapping)
{
    // u = (x - 32) / 64 and v = -z / 64 on the wall y = 5.
    Vec3 A(32, 5, 0), B(96, 5, 0), C(32, 5, -64);
    Vec3 M, N, P;
    ASSERT_EQ(TextureAxes(A, B, C, 0, 0, 1, 0, 0, 1, Vec3(0, 1, 0), M, N, P), 1);
    // From A to B, u grows by 1 over 64 units of x, so the gradient is 1/64 per unit.
    ExpectVec(M, 1 / 64.0, 0, 0);
    ExpectVec(N, 0, 0, -1 / 64.0);
    // P is the point of the plane where u and v are both 0, here corner A.
    ExpectVec(P, 32, 5, 0, 1e-4);
}

TEST(TextureSolves, CollinearCornersLeaveZeroAxes)
{
    Vec3 M(9, 9, 9), N(9, 9, 9), P(9, 9, 9);
    int ok = TextureAxes(
        Vec3(0, 0, 0), Vec3(1, 1, 0), Vec3(2, 2, 0), 0, 0, 1, 0, 0, 1, Vec3(0, 0, 1), M, N, P);
    // The edges (1, 1, 0) and (2, 2, 0) are parallel, so no gradient can be solved, and the
    // outputs are cleared.
    EXPECT_EQ(ok, 0);
    ExpectVec(M, 0, 0, 0, 0);
    ExpectVec(N, 0, 0, 0, 0);
    ExpectVec(P, 0, 0, 0, 0);
}

TEST(TextureSolves, ParallelGradientsKeepTheirAxesWithoutAPoint)
{
    // u = v = x: the gradients solve, but rows M, N, n leave P undefined.
    Vec3 M, N, P(9, 9, 9);
    int ok = TextureAxes(
        Vec3(0, 0, 0), Vec3(10, 0, 0), Vec3(0, 10, 0), 0, 0, 10, 10, 0, 0, Vec3(0, 0, 1), M, N, P);
    EXPECT_EQ(ok, 0);
    ExpectVec(M, 1, 0, 0);
    ExpectVec(N, 1, 0, 0);
    ExpectVec(P, 0, 0, 0, 0);
}

TEST(TextureSolves, PointFromUvMovesAlongTheAxes)
{
    Vec3 n(0, 0, 1), M(1 / 64.0, 0, 0), N(0, 1 / 64.0, 0), p(10, 20, 7), q;
    ASSERT_EQ(PointFromUv(0, 0, n, M, N, p, q), 1);
    ExpectVec(q, 10, 20, 7, 1e-4);
    ASSERT_EQ(PointFromUv(1, -0.5f, n, M, N, p, q), 1);
    // One u is 64 units of x and -0.5 v is -32 units of y: 10 + 64 = 74 and 20 - 32 = -12. The
    // normal's row keeps z at 7.
    ExpectVec(q, 74, -12, 7, 1e-4);
    // Passing M twice gives two equal rows, which is singular.
    EXPECT_EQ(PointFromUv(1, 1, n, M, M, p, q), 0);
}

TEST(TextureSolves, PreparedSystemGivesTheSamePoints)
{
    Vec3 n(0, 0, 1), M(1 / 16.0, 1 / 64.0, 0), N(0, 1 / 32.0, 0), p(3, 4, 5);
    LuMatrix a = {};
    float rhs[3];
    int index[3];
    ASSERT_EQ(PrepareUvSystem(n, M, N, p, a, rhs, index), 1);
    // rhs belongs to u = v = 0, so u and v are simply added to its first two entries. Working on a
    // copy matters because back substitution overwrites b.
    float b[3] = {rhs[0] + 0.5f, rhs[1] - 2.0f, rhs[2]};
    LUBackSubstitute(a, index, b, 3);
    Vec3 q;
    ASSERT_EQ(PointFromUv(0.5f, -2.0f, n, M, N, p, q), 1);
    ExpectVec(Vec3(b[0], b[1], b[2]), q.x(), q.y(), q.z(), 1e-4);
}

// M and N are parallel here. The death test runs its block in a child process, so redirecting
// standard output there does not affect the other tests.
TEST(TextureSolvesDeath, PrepareUvSystemOnASingularMatrixFailsItsCheck)
{
    LuMatrix a = {};
    float rhs[3];
    int index[3];
    // The check reports on standard output; the death test reads the error stream.
    EXPECT_DEATH(
        {
            dup2(2, 1);
            PrepareUvSystem(Vec3(0, 0, 1), Vec3(1, 0, 0), Vec3(2, 0, 0), Vec3(), a, rhs, index);
        },
        "Assertion failed: 0, file geomhelp, line [0-9]+");
}

} // namespace
