// What the sdl sound output tells about itself (benchmarks and tests).
#pragma once
#include "core/types.h"

// The longest time the game waited for the audio device lock since the last reset, in
// seconds.
f64 sdlSoundLongestLockWait();
void sdlSoundResetLockWait();
