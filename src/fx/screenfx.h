// Screen effects: the per-view request records and the module's level hooks and passes.
#pragma once
#include "core/types.h"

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
