// The steps of a lip-sync curve, for the tests.
#pragma once
#include "anim/lipsync.h"

// The letter values of a text (the speaker name cut, trailing zeros dropped, one closing 0);
// their count (at least 2).
i32 animLipSyncValues(const char* text, f32 out[LIPSYNC_MAX_VALUES + 1]);
// Marks the values kept by the thinning (the first, the last and up to 98 that deviate
// most from their neighbours by more than 0.025); the number kept.
i32 animLipSyncThin(const f32* values, i32 n, u8* kept);
// The keys built straight from those two steps, as animLipSyncFromText builds them by a quicker
// way (the same keys to the bit).
LipSyncKey* animLipSyncFromTextPlain(const char* text, i32* count, void* buffer);
