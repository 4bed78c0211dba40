// The fixed-view override parameters: eight words of the camera's fixed-view override, which
// the front end puts back to their resting values every tick.
#pragma once
#include "core/types.h"

constexpr i32 CAM_FIXED_VIEW_WORDS = 8;
extern f32 g_camFixedViewParams[CAM_FIXED_VIEW_WORDS];

void camSetFixedViewParams(const f32* words);  // CAM_FIXED_VIEW_WORDS of them
