// Scalar maths helpers: roots and inverse trigonometry that tolerate slightly
// out-of-range input, signs and clamps, angle differences the short way round,
// cyclic ranges, six-float box tests and a packed unit normal.
#pragma once
#include "core/types.h"

struct Vector3;

constexpr f32 MATH_PI = 3.1415927f;
constexpr f32 MATH_TWO_PI = 6.2831855f;

f32 mathSqrtSafe(f32 x);                 // 0 for x <= 0; NaN passes through
f32 mathDivSqrt(f32 a, f32 b);           // a / sqrt(b); for b <= 0, a / 0 (an infinity)
f32 mathAsinSafe(f32 x);                 // radians, x clamped to [-1, 1]
f32 mathAcosSafe(f32 x);                 // radians, x clamped to [-1, 1]
f32 mathAbs(f32 x);                      // clears the sign bit
f32 mathSign(f32 x);                     // -1 for x < 0, else +1 (0 and NaN give +1)
f32 mathClamp(f32 x, f32 lo, f32 hi);    // lo wins when lo > hi
i32 mathClampInt(i32 x, i32 lo, i32 hi);

// b - a in (-180, 180]. In line: most differences are already within the half turn.
f32 mathAngleDiffDegFar(f32 d);          // d brought into (-180, 180]
inline f32 mathAngleDiffDeg(f32 a, f32 b) {
    const f32 d = b - a;
    return d > -180.0f && d <= 180.0f ? d : mathAngleDiffDegFar(d);
}
f32 mathAngleDiffRad(f32 a, f32 b);      // b - a in (-pi, pi]

// Cyclic range [lo, hi).
f32 mathWrap(f32 x, f32 lo, f32 hi);
f32 mathWrapDiff(f32 a, f32 b, f32 lo, f32 hi);            // signed shortest step a -> b
f32 mathWrapLerp(f32 a, f32 b, f32 t, f32 lo, f32 hi);
f32 mathWrapStep(f32 a, f32 b, f32 step, f32 lo, f32 hi);  // does not stop at b

// Boxes: min x, y, z, max x, y, z; rectangles: min x, min y, max x, max y.
// Touching and equal bounds count.
u32 mathBoxOverlap(const f32 a[6], const f32 b[6]);
u32 mathBoxContains(const f32 a[6], const f32 b[6]);       // b inside a
u32 mathRectOverlap2d(const f32 a[4], const f32 b[4]);

// x, y as 11-bit and z as 10-bit two's-complement fields (bits 0-10, 11-21, 22-31).
u32 mathPackNormal111110(const Vector3* v);
u32 mathLowestSetBit(u32 x);             // 32 for 0
