// Screen effects: the per-view request records and the module's level hooks and passes.
#pragma once
#include "core/types.h"

#include <cstring>

constexpr i32 SCREENFX_VIEWS = 16;
constexpr i32 SCREENFX_WORDS = 53;
constexpr i32 SCREENFX_GREY_COPY_ALPHA = 7;  // additive grey copy of the view (a flash)

// One view's requests of the frame, by word.
struct ScreenFx {
    i32 word[SCREENFX_WORDS];
};
static_assert(sizeof(ScreenFx) == 212);

ScreenFx* fxScreenGetCurrent();              // the current view's record
ScreenFx* fxScreenGetByIndex(i32 index);     // null outside 0..15

void screenfxUpdate();
void screenfxResetAfter();
void screenfxDraw();
void screenfxDrawLate();
void screenfxDrawOverlay();

// Words the power visuals write: the run-out overlay's angle (f32) and alpha, the grey drained
// overlay's alpha, the drained level (f32), the pulse's flash and shade (f32), the run-out ramp
// (f32, drawn while below 2), a tint overlay (mode, count, colour; drawn while the count is
// above 0) and a band overlay (mode, colour, scale f32; drawn while the scale is above 0).
constexpr i32 SCREENFX_OVERLAY_ANGLE = 36, SCREENFX_OVERLAY_ALPHA = 37, SCREENFX_GREY_ALPHA = 38,
              SCREENFX_DRAIN_LEVEL = 41, SCREENFX_PULSE_FLASH = 42, SCREENFX_PULSE_SHADE = 43,
              SCREENFX_RUN_OUT_RAMP = 44, SCREENFX_TINT_MODE = 47, SCREENFX_TINT_COUNT = 48,
              SCREENFX_TINT_COLOUR = 49, SCREENFX_BAND_MODE = 50, SCREENFX_BAND_COLOUR = 51,
              SCREENFX_BAND_SCALE = 52;
inline void fxScreenSetFloat(ScreenFx* r, i32 word, f32 v) { std::memcpy(&r->word[word], &v, 4); }
inline f32 fxScreenGetFloat(const ScreenFx* r, i32 word) {
    f32 v;
    std::memcpy(&v, &r->word[word], 4);
    return v;
}
