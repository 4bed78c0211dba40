// Cutscene playback: the level hooks, the update and the draw passes.
#pragma once
#include "core/types.h"

void cutsceneResetAfter();
void cutsceneRestartAfter();
void cutsceneUpdate();
void cutsceneTick();
void cutsceneLevelEnd();
void cutsceneSetState(i32 state);  // 1 ending (a skip), 2 ended
f32 cutsceneTime();
f32 cutsceneDuration();
void cutsceneDrawPaint();
void cutsceneDrawModels();
void cutsceneDrawOverlay();
void cutsceneDrawSubtitles();
void cutsceneDrawCaption();
void cutsceneDrawScript();
void cutsceneSetScriptZoom(f32 level);  // the script cutscene's zoom blur, 0 none

// Opens the pak of the level's cutscene (from the animation loader's level hook).
void cutscenePakOpen();

// What the overlay drew in the frame (kept for the recordings of the tests).
enum CsOverlayKind : u32 {
    CSDRAW_RECT,        // a: blend; colour; rectangle
    CSDRAW_TEXT,        // a: font; colour, outline; text
    CSDRAW_BLUR,        // screen effect: level, a: 63
    CSDRAW_EFFECT2,     // second screen effect: level
    CSDRAW_ZOOM_EFFECT, // level^1.5
    CSDRAW_ZOOM_COPY,   // one screen copy: inset in a, tint in colour
    CSDRAW_SHADOW,      // a shadow projection: actor in a
    CSDRAW_MODEL,       // an actor draw: actor in a, pass in b
};
struct CsOverlayCall {
    CsOverlayKind kind;
    i32 a, b;
    u32 colour, outline;
    f32 x0, y0, x1, y1;
    f32 level;
    const char* text;
};
const CsOverlayCall* cutsceneOverlayCalls(i32* count);
void cutsceneOverlayClear();

// 1 while a cutscene plays whose flag words have the bit, else 0.
i32 csTestFlagBit(i32 bit);
