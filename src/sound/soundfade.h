// Voices faded out over time.
#pragma once
#include "core/maths.h"
#include "core/types.h"

// Hands the voice to the fade-out list (volume from `volume` down by `rate` per second) and
// clears the caller's handle.
void soundFadeOut(i32* handle, f32 volume, f32 rate, const Vector3* position);
