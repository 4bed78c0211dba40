// The part of a ray the object walk can still find a nearer hit on, and the test of an
// object's box against it: shared by the room walk and its tests.
#pragma once
#include "core/maths.h"
#include "props/prop.h"

#include <cmath>
#include <cstddef>
#include <utility>
#if defined(__SSE2__)
#include <emmintrin.h>

#include "core/lanes.h"
#endif

// From the start to the end, or to the best hit so far (a little further, for the hit point's
// rounding). An object can be hit only where the ray passes through its box (widened by the
// same margin).
struct PropRaySpan {
    static constexpr f32 PAD = 1e-3f;
    f32 start[3], dir[3], inv[3];
    f32 tmax = 1.0f;
    bool open = false;  // an unbounded ray before its first hit: every box meets it
    // The box round the span's points, widened far past the rounding of the slab steps: a box
    // that lies wholly beyond it on one axis cannot meet the span, told before the steps.
    // Worked out by the first test that needs it (many rooms list no object the walk tests).
    mutable bool reached = false;
    mutable f32 reachLo[4], reachHi[4];
    PropRaySpan() = default;  // no ray yet: made from one before any test
    PropRaySpan(const Vector3* from, const Vector3* delta) {
        for (i32 k = 0; k < 3; ++k) {
            start[k] = (&from->x)[k], dir[k] = (&delta->x)[k];
            inv[k] = dir[k] != 0.0f ? 1.0f / dir[k] : 0.0f;
        }
    }
    void cut(f32 best, f32 len2) {
        tmax = len2 > 0.0f ? std::sqrt(best / len2) * 1.0001f + 1e-4f : 1.0f;
        open = false;
        reached = false;
    }
    void reach() const {
        reached = true;
        for (i32 k = 0; k < 3; ++k) {
            const f32 a = start[k], run = dir[k] * tmax, b = a + run;
            const f32 m = 1e-4f + 1e-5f * (std::fabs(a) + std::fabs(run));
            reachLo[k] = (a < b ? a : b) - m;
            reachHi[k] = (a < b ? b : a) + m;
        }
        reachLo[3] = reachHi[3] = 0.0f;  // never read back
    }
    // In line in the walk's loop, with the ray's lanes kept in registers.
    [[gnu::always_inline]] inline bool meets(const PropRecord* p) const;
    // The test one axis after the other, as every build can run it.
    bool meetsPlain(const PropRecord* p) const {
        if (open) return true;
        f32 t0 = 0.0f, t1 = tmax;
        for (i32 k = 0; k < 3; ++k) {
            const f32 c = p->position[k] + p->centreOffset[k], e = p->halfExtents[k] + PAD;
            const f32 lo = c - e, hi = c + e;
            if (dir[k] == 0.0f) {
                if (start[k] < lo || start[k] > hi) return false;
                continue;
            }
            f32 ta = (lo - start[k]) * inv[k], tb = (hi - start[k]) * inv[k];
            if (ta > tb) std::swap(ta, tb);
            if (ta > t0) t0 = ta;
            if (tb < t1) t1 = tb;
            if (t0 > t1) return false;
        }
        return true;
    }
};

[[gnu::always_inline]] inline bool PropRaySpan::meets(const PropRecord* p) const {
#if defined(__SSE2__)
    if (open) return true;
    // The three axes side by side, each lane as the one-axis steps of meetsPlain: an axis the
    // ray does not move along only asks whether the start lies within the box; on the others
    // the lower end counts only above 0 (not a number: 0) and the upper only under tmax, so
    // the greatest lower and least upper end of the lanes no longer depend on the axes' order.
    // Four floats from each three (the fourth lane, the next field, is never read back).
    static_assert(offsetof(PropRecord, centreOffset) == offsetof(PropRecord, halfExtents) + 12 &&
                  offsetof(PropRecord, position) == offsetof(PropRecord, centreOffset) + 12);
    const __m128 c = _mm_add_ps(_mm_loadu_ps(p->position), _mm_loadu_ps(p->centreOffset));
    const __m128 e = _mm_add_ps(_mm_loadu_ps(p->halfExtents), _mm_set1_ps(PAD));
    const __m128 lo = _mm_sub_ps(c, e), hi = _mm_add_ps(c, e);
    // Most boxes of a room lie beside the span: refused on their place alone. Not a number
    // anywhere refuses nothing here.
    if (!reached) reach();
    if (_mm_movemask_ps(_mm_or_ps(_mm_cmpgt_ps(lo, _mm_loadu_ps(reachHi)), _mm_cmplt_ps(hi, _mm_loadu_ps(reachLo)))) & 7)
        return false;
    const __m128 s = _mm_loadu_ps(start);
    const __m128 still = _mm_cmpeq_ps(_mm_loadu_ps(dir), _mm_setzero_ps());
    if (_mm_movemask_ps(_mm_and_ps(still, _mm_or_ps(_mm_cmplt_ps(s, lo), _mm_cmpgt_ps(s, hi)))) & 7) return false;
    const __m128 inv4 = _mm_loadu_ps(inv);
    const __m128 ta = _mm_mul_ps(_mm_sub_ps(lo, s), inv4), tb = _mm_mul_ps(_mm_sub_ps(hi, s), inv4);
    const __m128 top = _mm_set1_ps(tmax);
    __m128 near = _mm_max_ps(_mm_min_ps(tb, ta), _mm_setzero_ps());
    __m128 far = _mm_min_ps(_mm_max_ps(ta, tb), top);
    near = _mm_andnot_ps(still, near);
    far = _mm_or_ps(_mm_and_ps(still, top), _mm_andnot_ps(still, far));
    return !(lanesMax3(near) > lanesMin3(far));
#else
    return meetsPlain(p);
#endif
}
