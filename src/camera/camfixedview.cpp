/*
 * Keeps one shared parameter set, which each call overwrites whole from the caller's array.
 */
#include "camera/camfixedview.h"

f32 g_camFixedViewParams[CAM_FIXED_VIEW_WORDS];

void camSetFixedViewParams(const f32* words) {
    for (i32 i = 0; i < CAM_FIXED_VIEW_WORDS; ++i) g_camFixedViewParams[i] = words[i];
}
