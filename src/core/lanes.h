// Reductions over the first three lanes of an SSE2 vector (x, y, z; the fourth is ignored),
// in the order the ray slab tests rely on: lane 0 against lane 1, then against lane 2.
#pragma once
#if defined(__SSE2__)
#include <emmintrin.h>

#include "core/types.h"

inline f32 lanesMax3(__m128 v) {
    const __m128 y = _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1)), z = _mm_movehl_ps(v, v);
    return _mm_cvtss_f32(_mm_max_ss(_mm_max_ss(v, y), z));
}
inline f32 lanesMin3(__m128 v) {
    const __m128 y = _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1)), z = _mm_movehl_ps(v, v);
    return _mm_cvtss_f32(_mm_min_ss(_mm_min_ss(v, y), z));
}
#endif
