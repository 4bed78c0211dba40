// The screen-distortion input of the per-view screen effects: heat-haze points at screen
// positions. Until the distortion pass is built the points are counted.
#pragma once
#include "core/types.h"

void fxScreenAddDistortion(i32 camera, f32 x, f32 y, f32 depth, f32 zOverW, f32 strength);
i32 fxScreenDistortionCountForTests(i32 reset);
