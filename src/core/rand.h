// Random numbers and noise: the game generator, the presentation (effects) stream and a
// smooth one-dimensional noise with its 96-entry lookup table.
#pragma once
#include "core/types.h"

constexpr int NOISE_TABLE_SIZE = 96;

// Main generator: drives every game decision; demo frames check its low word.
// 64-bit linear congruential state, advanced only by randNext and randSeed.
extern u64 randState;
// Effects, menus and the HUD draw from this 15-bit stream so drawing never disturbs the
// game sequence; randFxHold restores it every paused frame.
extern u32 randFxState;
extern u32 randFxSaved;
extern f32 noiseTable[NOISE_TABLE_SIZE];

// ---- main generator ----
void randSeed(u32 n);                 // state = n + 1 (64-bit); effects state and its copy = 0
u32 randNext();                       // state = state * 214013 + 2531011; the low 32 bits
i32 randRange(i32 lo, i32 hi);        // lo..hi inclusive (hi >= lo); the full 32-bit range gives randNext() + lo
u32 randStateLow();                   // the low word of the state (demo check word)

// ---- effects stream ----
u32 randFxNext();                     // 0..32767
f32 randFxFloat();                    // 0..1
void randFxHold(i32 running);         // running != 0: save the state; 0: restore it

// ---- noise ----
f32 noiseValue(i32 n);                // integer hash noise in (-2, 0]
f32 noiseSmooth(i32 n);
f32 noiseInterp(f32 x);
f32 noiseOctaves(f32 x, f32 persistence, i32 octaves);   // octaves >= 1
void noiseTableInit();                // at level set-up
f32 noiseTableSample(f32 x);          // x in [0, 1], clamped
