/*
 * Keeps the last overlay colour and angle and counts the calls; nothing is drawn.
 */
#include "hud/hudburn.h"

namespace {
i32 s_calls;
u32 s_colour;
f32 s_angle;
}  // namespace

void hudDrawBurnOverlay(u32 colour, f32 angle) {
    ++s_calls;
    s_colour = colour;
    s_angle = angle;
}

i32 hudBurnOverlayCallsForTests(u32* lastColour, f32* lastAngle) {
    // Either pointer may be null to skip that value.
    if (lastColour) *lastColour = s_colour;
    if (lastAngle) *lastAngle = s_angle;
    return s_calls;
}
