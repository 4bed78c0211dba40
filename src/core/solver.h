// Bounded linear solver: A·x + b = 0 with each x_i kept in [lo_i, hi_i], by relaxed
// Jacobi iteration with clamping (a projected iteration, as used for contact forces).
#pragma once
#include "core/types.h"

constexpr int SOLVER_MAX_VARS = 8;
constexpr int SOLVER_ROW_STRIDE = 8;     // A is stored in rows of 8 floats whatever n is

// A: n rows starting at element 8i, non-zero diagonal; x (out), b, lo, hi: n floats.
// n = 1 is solved directly and not clamped. n outside 1..8 leaves x untouched.
void solveBoundedJacobi(const f32* a, f32* x, const f32* b, const f32* lo, const f32* hi,
                        i32 n, i32 maxIterations, f32 tolerance);
