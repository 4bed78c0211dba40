// The current camera's view planes set out once for the boxes of many objects, and the box
// test against them in line. A box's farthest and nearest corners from a plane lie at its
// centre's distance d plus and minus its half size weighted by the plane's absolute normal,
// r: it lies wholly outside the plane when d > r and has some corner outside when d > -r.
// The answers are bgViewTestBox's for the camera that was current when the planes were taken.
#pragma once
#include "core/types.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#else
#include <cmath>
#endif

struct BgViewPlanes {
    f32 lanes[8][4];  // a, b, c, d of planes 0-3 a lane each, then of planes 4 and 5 (lanes 0, 1)
    bool none;        // no camera: nothing is culled
};
void bgViewPlanesOf(BgViewPlanes* out);

// A bit per plane: wholly outside, and (when asked) some corner outside.
struct BgPlaneBits {
    u32 out, crossed;
};

#if defined(__SSE2__)
// Four planes a lane each, summed per lane in the order the one-plane form sums them
// (d = a cx + b cy + c cz + d, r = |a| ex + |b| ey + |c| ez), so each lane's answer is that form's.
inline void bgViewPlaneSpans4(const f32 lanes[4][4], const __m128 c[3], const __m128 e[3], __m128* d, __m128* r) {
    const __m128 mag = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const __m128 pa = _mm_loadu_ps(lanes[0]), pb = _mm_loadu_ps(lanes[1]), pc = _mm_loadu_ps(lanes[2]);
    *d = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(pa, c[0]), _mm_mul_ps(pb, c[1])), _mm_mul_ps(pc, c[2])),
                    _mm_loadu_ps(lanes[3]));
    *r = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_and_ps(pa, mag), e[0]), _mm_mul_ps(_mm_and_ps(pb, mag), e[1])),
                    _mm_mul_ps(_mm_and_ps(pc, mag), e[2]));
}
#endif

template <bool CROSSED>
inline BgPlaneBits bgViewPlaneBits(const BgViewPlanes* planes, const f32 c[3], const f32 e[3]) {
    BgPlaneBits bits{0, 0};
#if defined(__SSE2__)
    const __m128 cv[3] = {_mm_set1_ps(c[0]), _mm_set1_ps(c[1]), _mm_set1_ps(c[2])};
    const __m128 ev[3] = {_mm_set1_ps(e[0]), _mm_set1_ps(e[1]), _mm_set1_ps(e[2])};
    __m128 d0, r0, d1, r1;
    bgViewPlaneSpans4(&planes->lanes[0], cv, ev, &d0, &r0);
    bgViewPlaneSpans4(&planes->lanes[4], cv, ev, &d1, &r1);
    bits.out = static_cast<u32>(_mm_movemask_ps(_mm_cmpgt_ps(d0, r0)) | (_mm_movemask_ps(_mm_cmpgt_ps(d1, r1)) & 3) << 4);
    if (CROSSED) {
        const __m128 sign = _mm_castsi128_ps(_mm_set1_epi32(static_cast<i32>(0x80000000u)));
        bits.crossed = static_cast<u32>(_mm_movemask_ps(_mm_cmpgt_ps(d0, _mm_xor_ps(r0, sign))) |
                                        (_mm_movemask_ps(_mm_cmpgt_ps(d1, _mm_xor_ps(r1, sign))) & 3) << 4);
    }
#else
    for (i32 i = 0; i < 6; ++i) {
        const f32(*g)[4] = &planes->lanes[i < 4 ? 0 : 4];
        const i32 l = i & 3;
        const f32 d = g[0][l] * c[0] + g[1][l] * c[1] + g[2][l] * c[2] + g[3][l];
        const f32 r = std::fabs(g[0][l]) * e[0] + std::fabs(g[1][l]) * e[1] + std::fabs(g[2][l]) * e[2];
        bits.out |= static_cast<u32>(d > r) << i;
        if (CROSSED) bits.crossed |= static_cast<u32>(d > -r) << i;
    }
#endif
    return bits;
}

// The box centre +/- half is wholly outside some plane.
inline bool bgViewPlanesCullBox(const BgViewPlanes* planes, const f32 centre[3], const f32 half[3]) {
    return !planes->none && bgViewPlaneBits<false>(planes, centre, half).out != 0;
}
