// How loud a character's speech is at the listener for a hearing range.
#pragma once
#include "core/types.h"

struct PropRecord;

// The loudness at the nearest listener (*outRange the range after the route to the listener,
// *outInRange 1 when the listener hears it).
f32 chrSpeechLoudness(PropRecord* chr, f32 range, f32* outRange, i32* outInRange);
