/*
 * Counts distortion requests without keeping their values; reading the count can also zero it.
 */
#include "fx/screendistort.h"

namespace {
i32 s_points;
}  // namespace

void fxScreenAddDistortion(i32, f32, f32, f32, f32, f32) { ++s_points; }
i32 fxScreenDistortionCountForTests(i32 reset) {
    const i32 n = s_points;
    if (reset) s_points = 0;
    return n;
}
