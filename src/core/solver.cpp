/*
 * Iterates from a clamped diagonal guess until no step exceeds the tolerance or the sweeps run
 * out. Each sweep finishes A·x from the old x before changing any variable. The relaxation factors
 * are negative, so corrections are added.
 */
#include "core/solver.h"

#include <cmath>

// -1/sqrt(n) to three places, by n.
static const f32 SOLVER_RELAXATION[SOLVER_MAX_VARS + 1] = {
    0.0f, 0.0f, -0.707f, -0.577f, -0.5f, -0.447f, -0.408f, -0.378f, -0.354f,
};

// lo when min(v, hi) < lo, else min(v, hi).
static f32 solverClamp(f32 v, f32 lo, f32 hi) {
    f32 m = v < hi ? v : hi;
    return m < lo ? lo : m;
}

void solveBoundedJacobi(const f32* a, f32* x, const f32* b, const f32* lo, const f32* hi,
                        i32 n, i32 maxIterations, f32 tolerance) {
    if (n < 1 || n > SOLVER_MAX_VARS)
        return;
    if (n == 1) {
        x[0] = (-1.0f / a[0]) * b[0];
        return;
    }
    const f32 w = SOLVER_RELAXATION[n];
    f32 d[SOLVER_MAX_VARS];
    for (i32 i = 0; i < n; i++) {
        d[i] = w / a[i * SOLVER_ROW_STRIDE + i];
        x[i] = solverClamp(d[i] * b[i], lo[i], hi[i]);
    }
    bool changed = true;
    for (i32 it = 0; it < maxIterations && changed; it++) {
        changed = false;
        f32 r[SOLVER_MAX_VARS];
        for (i32 i = 0; i < n; i++) {
            f32 sum = 0.0f;
            for (i32 j = 0; j < n; j++)
                sum += a[i * SOLVER_ROW_STRIDE + j] * x[j];
            r[i] = sum;
        }
        for (i32 i = 0; i < n; i++) {
            // With n = 2, a diagonal matrix of 2s and b = -4, d is -0.3535: x starts at 1.414,
            // delta is 0.414 and x becomes 1.828, nearing 2.
            f32 delta = (b[i] + r[i]) * d[i];
            if (std::fabs(delta) > tolerance) {
                x[i] = solverClamp(x[i] + delta, lo[i], hi[i]);
                changed = true;
            }
        }
    }
}
