#include "core/solver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// A in the solver's layout: rows of 8 floats. Unused columns hold NaN so that reading
// them would show in the result.
struct System {
    f32 a[SOLVER_MAX_VARS * SOLVER_ROW_STRIDE];
    f32 b[SOLVER_MAX_VARS], lo[SOLVER_MAX_VARS], hi[SOLVER_MAX_VARS], x[SOLVER_MAX_VARS];

    System(int n, std::initializer_list<f32> rows, std::initializer_list<f32> rhs, f32 l, f32 h) {
        for (f32& v : a) v = std::numeric_limits<f32>::quiet_NaN();
        int k = 0;
        for (f32 v : rows) { a[(k / n) * SOLVER_ROW_STRIDE + k % n] = v; k++; }
        k = 0;
        for (f32 v : rhs) b[k++] = v;
        for (int i = 0; i < SOLVER_MAX_VARS; i++) { lo[i] = l; hi[i] = h; x[i] = 99.0f; }
    }
    void solve(int n, int iterations, f32 tolerance) {
        solveBoundedJacobi(a, x, b, lo, hi, n, iterations, tolerance);
    }
};

}  // namespace

TEST(Solver, NoIterationsGivesClampedFirstGuess) {
    System s(2, {2, 0, 0, 4}, {10, -100}, -1, 1);
    s.solve(2, 0, 1e-6f);
    EXPECT_FLOAT_EQ(s.x[0], -1.0f);          // -0.707/2 · 10 = -3.535, clamped
    EXPECT_FLOAT_EQ(s.x[1], 1.0f);           // -0.707/4 · -100 = 17.675, clamped

    System t(3, {1, 0, 0, 0, 1, 0, 0, 0, 2}, {1, -1, 1}, -10, 10);
    t.solve(3, 0, 1e-6f);
    EXPECT_FLOAT_EQ(t.x[0], -0.577f);
    EXPECT_FLOAT_EQ(t.x[1], 0.577f);
    EXPECT_FLOAT_EQ(t.x[2], -0.577f / 2.0f);
}

TEST(Solver, IdentityRemovesSameShareOfErrorEachStep) {
    System s(2, {1, 0, 0, 1}, {1, -1}, -10, 10);
    s.solve(2, 0, 1e-6f);
    EXPECT_FLOAT_EQ(s.x[0], -0.707f);
    EXPECT_FLOAT_EQ(s.x[1], 0.707f);

    s.solve(2, 1, 1e-6f);
    const f32 err1 = 0.293f * 0.293f;        // 0.707 of the remaining 0.293 removed
    EXPECT_NEAR(s.x[0], -1.0f + err1, 1e-6f);
    EXPECT_NEAR(s.x[1], 1.0f - err1, 1e-6f);

    s.solve(2, 100, 1e-6f);
    EXPECT_NEAR(s.x[0], -1.0f, 1e-5f);
    EXPECT_NEAR(s.x[1], 1.0f, 1e-5f);
}

TEST(Solver, StopsWhenNothingChanges) {
    // Every correction is below the tolerance, so the first guess stands.
    System s(2, {1, 0, 0, 1}, {1, -1}, -10, 10);
    s.solve(2, 50, 1.0f);
    EXPECT_FLOAT_EQ(s.x[0], -0.707f);
    EXPECT_FLOAT_EQ(s.x[1], 0.707f);
}

TEST(Solver, BoundsHoldAgainstNegativeSolution) {
    // Unbounded: A x = -b gives (-4/3, 5/3). With x >= 0 the first variable rests on its
    // bound and the second solves its own row: 2 x1 - 2 = 0.
    System s(2, {2, 1, 1, 2}, {1, -2}, 0, 10);
    for (int it = 1; it <= 60; it++) {
        s.solve(2, it, 1e-7f);
        ASSERT_GE(s.x[0], 0.0f) << it;
        ASSERT_GE(s.x[1], 0.0f) << it;
    }
    EXPECT_FLOAT_EQ(s.x[0], 0.0f);
    EXPECT_NEAR(s.x[1], 1.0f, 1e-5f);
}

TEST(Solver, ConvergesOnDominantSystems) {
    // x = (1, 2, 3) solves A x + b = 0 with b = -A x.
    System s(3, {4, 1, 0, 1, 4, 1, 0, 1, 4}, {-6, -12, -14}, -100, 100);
    s.solve(3, 200, 1e-7f);
    EXPECT_NEAR(s.x[0], 1.0f, 1e-4f);
    EXPECT_NEAR(s.x[1], 2.0f, 1e-4f);
    EXPECT_NEAR(s.x[2], 3.0f, 1e-4f);

    // Eight variables, diagonal 8 and 1 elsewhere; x_i = 1 gives rows of 15.
    std::initializer_list<f32> rows = {
        8, 1, 1, 1, 1, 1, 1, 1,  1, 8, 1, 1, 1, 1, 1, 1,  1, 1, 8, 1, 1, 1, 1, 1,
        1, 1, 1, 8, 1, 1, 1, 1,  1, 1, 1, 1, 8, 1, 1, 1,  1, 1, 1, 1, 1, 8, 1, 1,
        1, 1, 1, 1, 1, 1, 8, 1,  1, 1, 1, 1, 1, 1, 1, 8};
    System e(8, rows, {-15, -15, -15, -15, -15, -15, -15, -15}, -100, 100);
    e.solve(8, 500, 1e-7f);
    for (int i = 0; i < 8; i++) EXPECT_NEAR(e.x[i], 1.0f, 1e-4f) << i;
}

TEST(Solver, SingleVariableIsNotClamped) {
    System s(1, {4}, {2}, 0, 0.1f);
    s.solve(1, 0, 1e-6f);
    EXPECT_FLOAT_EQ(s.x[0], -0.5f);
}

TEST(Solver, SizeOutsideRangeLeavesOutputAlone) {
    System s(2, {1, 0, 0, 1}, {1, -1}, -10, 10);
    s.solve(0, 10, 1e-6f);
    s.solve(9, 10, 1e-6f);
    EXPECT_EQ(s.x[0], 99.0f);
    EXPECT_EQ(s.x[1], 99.0f);
}
