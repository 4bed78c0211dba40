// Sines and cosines of the small turns of the pose corrections, four at a time. The head
// shake and the jaw turn their bones by small angles; the series of the sine to the 11th power
// is within a rounding of the library's answer over the quarter turn each way (about 1e-7
// apart), and within a radian each way the cosine is the root of 1 - sin^2 as closely. Lanes
// outside those ranges, or not numbers, are answered by the library.
#pragma once
#include "core/types.h"

#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace animtrig {

constexpr f32 HALF_PI = 1.5707964f;
constexpr f32 PI_F = 3.1415927f;

#if defined(__SSE2__)
// The series' factors, each as four lanes.
alignas(16) constexpr f32 SIN_TERMS[5][4] = {
    {-2.5052108e-8f, -2.5052108e-8f, -2.5052108e-8f, -2.5052108e-8f},
    {2.7557319e-6f, 2.7557319e-6f, 2.7557319e-6f, 2.7557319e-6f},
    {-1.9841270e-4f, -1.9841270e-4f, -1.9841270e-4f, -1.9841270e-4f},
    {8.3333333e-3f, 8.3333333e-3f, 8.3333333e-3f, 8.3333333e-3f},
    {-1.6666667e-1f, -1.6666667e-1f, -1.6666667e-1f, -1.6666667e-1f},
};

inline __m128 term(const f32 (&t)[4]) { return _mm_load_ps(t); }
// a x + b.
inline __m128 line(__m128 a, __m128 x, __m128 b) { return _mm_add_ps(_mm_mul_ps(a, x), b); }

// The series are summed in pairs of terms (Estrin's scheme) rather than one term after the
// other: the pairs do not wait on each other, so a character's turns wait on fewer steps.

// sin of each lane, |x| <= pi/2 (to the 11th power: within 6e-8 at the ends).
inline __m128 sin4Near(__m128 x) {
    const __m128 x2 = _mm_mul_ps(x, x), x4 = _mm_mul_ps(x2, x2);
    const __m128 low = line(term(SIN_TERMS[3]), x2, term(SIN_TERMS[4]));
    const __m128 mid = line(term(SIN_TERMS[1]), x2, term(SIN_TERMS[2]));
    const __m128 p = line(line(term(SIN_TERMS[0]), x4, mid), x4, low);
    return _mm_add_ps(x, _mm_mul_ps(_mm_mul_ps(p, x2), x));
}

// sin and cos of each lane, |x| <= 1 (the cosine is not negative there).
inline void sinCos4Near(__m128 x, __m128* s, __m128* c) {
    *s = sin4Near(x);
    *c = _mm_sqrt_ps(_mm_sub_ps(_mm_set1_ps(1.0f), _mm_mul_ps(*s, *s)));
}

// The lanes whose |x| is not within limit (or that are not numbers), as bits.
inline i32 lanesBeyond(__m128 x, f32 limit) {
    const __m128 mag = _mm_and_ps(x, _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff)));
    return _mm_movemask_ps(_mm_cmpnle_ps(mag, _mm_set1_ps(limit)));
}

// sin and cos of four angles.
inline void sinCos4(__m128 v, __m128* s, __m128* c) {
    sinCos4Near(v, s, c);
    if (const i32 far = lanesBeyond(v, 1.0f)) {
        alignas(16) f32 x[4], sl[4], cl[4];
        _mm_store_ps(x, v), _mm_store_ps(sl, *s), _mm_store_ps(cl, *c);
        for (i32 k = 0; k < 4; ++k)
            if (far & (1 << k)) sl[k] = std::sin(x[k]), cl[k] = std::cos(x[k]);
        *s = _mm_load_ps(sl), *c = _mm_load_ps(cl);
    }
}

inline void sinCos4(const f32 x[4], f32 s[4], f32 c[4]) {
    __m128 sv, cv;
    sinCos4(_mm_loadu_ps(x), &sv, &cv);
    _mm_storeu_ps(s, sv);
    _mm_storeu_ps(c, cv);
}

// sin of four angles within half a turn each way (pi - x and -pi - x bring them within a quarter).
inline __m128 sin4(__m128 v) {
    const __m128 hi = _mm_cmpgt_ps(v, _mm_set1_ps(HALF_PI)), lo = _mm_cmplt_ps(v, _mm_set1_ps(-HALF_PI));
    const __m128 pi = _mm_set1_ps(PI_F);
    const __m128 folded = _mm_or_ps(_mm_and_ps(hi, _mm_sub_ps(pi, v)),
                                    _mm_or_ps(_mm_and_ps(lo, _mm_sub_ps(_mm_sub_ps(_mm_setzero_ps(), pi), v)),
                                              _mm_andnot_ps(_mm_or_ps(hi, lo), v)));
    __m128 s = sin4Near(folded);
    if (const i32 far = lanesBeyond(v, PI_F)) {
        alignas(16) f32 x[4], sl[4];
        _mm_store_ps(x, v), _mm_store_ps(sl, s);
        for (i32 k = 0; k < 4; ++k)
            if (far & (1 << k)) sl[k] = std::sin(x[k]);
        s = _mm_load_ps(sl);
    }
    return s;
}

inline void sin4(const f32 x[4], f32 s[4]) { _mm_storeu_ps(s, sin4(_mm_loadu_ps(x))); }
#else
inline void sinCos4(const f32 x[4], f32 s[4], f32 c[4]) {
    for (i32 k = 0; k < 4; ++k) s[k] = std::sin(x[k]), c[k] = std::cos(x[k]);
}
inline void sin4(const f32 x[4], f32 s[4]) {
    for (i32 k = 0; k < 4; ++k) s[k] = std::sin(x[k]);
}
#endif

}  // namespace animtrig
