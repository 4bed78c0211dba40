#include "character/chrspeechloudness.h"

#include "character/chrspeech.h"

// Stand-in until the speech keeps a loudness curve: full loudness within the range, none outside.
f32 chrSpeechLoudness(PropRecord* chr, f32 range, f32* outRange, i32* outInRange) {
    return chrSpeechInRange(chr, range, outRange, outInRange) ? 1.0f : 0.0f;
}
