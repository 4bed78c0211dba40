// Scalar maths helpers. Single-precision throughout; comparisons are written so
// that a NaN argument takes the branch the callers expect (see each function).
#include "core/mathutil.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "core/maths.h"

// These helpers (and their callers) rely on a NaN failing every comparison, which
// -ffast-math gives up.
#ifdef __FAST_MATH__
#error "build without -ffast-math: NaN comparisons must follow IEEE rules"
#endif

namespace {

// The angle loops below take one round per turn. Past this many turns the
// difference is first reduced with fmod, which is exact: in degrees the loops'
// whole-turn steps are exact too, so the result is the same; in radians it may
// differ from the stepped one in the last bits. This keeps huge differences,
// where a step of one turn no longer changes the value, and infinite ones (fmod
// gives NaN) from looping for ever.
constexpr f32 MATH_ANGLE_LOOP_TURNS = 64.0f;

f32 angleDiff(f32 d, f32 half, f32 turn) {
    if (std::fabs(d) > MATH_ANGLE_LOOP_TURNS * turn) d = std::fmod(d, turn);   // inf gives NaN
    while (d <= -half) d += turn;
    while (d > half) d -= turn;
    return d;
}

}  // namespace

f32 mathSqrtSafe(f32 x) {
    if (x <= 0.0f) return 0.0f;
    return std::sqrt(x);
}

f32 mathDivSqrt(f32 a, f32 b) {
    if (b > 0.0f) return a / std::sqrt(b);
    return a / 0.0f;
}

f32 mathAsinSafe(f32 x) {
    if (x < -1.0f) x = -1.0f;
    if (x > 1.0f) x = 1.0f;
    return std::asin(x);
}

f32 mathAcosSafe(f32 x) {
    if (x < -1.0f) x = -1.0f;
    if (x > 1.0f) x = 1.0f;
    return std::acos(x);
}

f32 mathAbs(f32 x) { return std::bit_cast<f32>(std::bit_cast<u32>(x) & 0x7fffffffu); }

f32 mathSign(f32 x) { return x < 0.0f ? -1.0f : 1.0f; }

// std::min keeps a NaN x and std::max then answers lo.
f32 mathClamp(f32 x, f32 lo, f32 hi) { return std::max(lo, std::min(x, hi)); }

i32 mathClampInt(i32 x, i32 lo, i32 hi) { return std::max(lo, std::min(x, hi)); }

f32 mathAngleDiffDegFar(f32 d) { return angleDiff(d, 180.0f, 360.0f); }

f32 mathAngleDiffRad(f32 a, f32 b) { return angleDiff(b - a, MATH_PI, MATH_TWO_PI); }

f32 mathWrap(f32 x, f32 lo, f32 hi) {
    f32 r = hi - lo;
    return x - std::floor((x - lo) / r) * r;
}

f32 mathWrapDiff(f32 a, f32 b, f32 lo, f32 hi) {
    f32 r = hi - lo;
    f32 d = b - a;
    f32 best = d;
    // On equal magnitudes the later candidate wins.
    if (std::fabs(d - r) <= std::fabs(best)) best = d - r;
    if (std::fabs(d + r) <= std::fabs(best)) best = d + r;
    return best;
}

f32 mathWrapLerp(f32 a, f32 b, f32 t, f32 lo, f32 hi) {
    return mathWrap(a + t * mathWrapDiff(a, b, lo, hi), lo, hi);
}

f32 mathWrapStep(f32 a, f32 b, f32 step, f32 lo, f32 hi) {
    f32 s = mathWrapDiff(a, b, lo, hi) < 0.0f ? -1.0f : 1.0f;
    return mathWrap(a + s * step, lo, hi);
}

u32 mathBoxOverlap(const f32 a[6], const f32 b[6]) {
    for (int i = 0; i < 3; ++i)
        if (!(a[i] <= b[3 + i] && b[i] <= a[3 + i])) return 0;
    return 1;
}

u32 mathBoxContains(const f32 a[6], const f32 b[6]) {
    for (int i = 0; i < 3; ++i)
        if (!(a[i] <= b[i] && b[3 + i] <= a[3 + i])) return 0;
    return 1;
}

u32 mathRectOverlap2d(const f32 a[4], const f32 b[4]) {
    for (int i = 0; i < 2; ++i)
        if (!(a[i] <= b[2 + i] && b[i] <= a[2 + i])) return 0;
    return 1;
}

u32 mathPackNormal111110(const Vector3* v) {
    u32 x = static_cast<u32>(static_cast<i32>(v->x * 1023.0f));
    u32 y = static_cast<u32>(static_cast<i32>(v->y * 1023.0f));
    u32 z = static_cast<u32>(static_cast<i32>(v->z * 511.0f));
    return (x & 0x7ffu) | ((y & 0x7ffu) << 11) | (z << 22);
}

u32 mathLowestSetBit(u32 x) {
    if (x == 0) return 32;   // no set bit: the shift count would never end
    u32 n = 0;
    while (!(x & 1u)) {
        x >>= 1;
        ++n;
    }
    return n;
}
