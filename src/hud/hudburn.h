// The burning overlay of the player's view: a colour and a turn angle (degrees) each frame.
// Until the overlay picture is drawn the last call is kept.
#pragma once
#include "core/types.h"

void hudDrawBurnOverlay(u32 colour, f32 angle);
i32 hudBurnOverlayCallsForTests(u32* lastColour, f32* lastAngle);
