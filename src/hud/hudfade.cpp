// The screen fade and the letterbox: one of each for the whole game, drawn into every view.
#include "hud/hud.h"

#include "core/time.h"
#include "core/view.h"
#include "game/gameticks.h"
#include "platform/win32_dl.h"

#include <cmath>

namespace {

constexpr i32 FADE_ALPHA_FULL = 128;
constexpr i32 LETTERBOX_HEIGHT = 60;  // pixels of each bar at amount 1
constexpr u32 LETTERBOX_COLOUR = 0x00000080;

f32 s_opacity;         // 0 clear .. 1 black
f32 s_target;          // the opacity a timed fade ends on
i32 s_startTick = -1;  // level-clock tick of the last step; -1 none
i32 s_endTick = -1;    // -1: no timed fade
f32 s_letterbox;       // 0 none .. 1 full bars

i32 levelNow() { return static_cast<i32>(gameLevelTicks & 0x7FFFFFFFu); }

// Moves the opacity toward the target by the share of the remaining time that has passed.
void fadeStep() {
    if (s_endTick < 0) return;
    const i32 now = levelNow();
    const i32 remaining = s_endTick - now;
    if (remaining > 0) {
        const i32 span = s_endTick - s_startTick;
        // In double: over a long fade one frame's share is below a float's precision.
        f64 t = span > 0 ? static_cast<f64>(remaining) / static_cast<f64>(span) : 1.0;
        if (t > 1.0) t = 1.0;
        s_startTick = now;
        s_opacity = static_cast<f32>((1.0 - t) * s_target + s_opacity * t);
    } else {
        s_opacity = s_target;
        s_startTick = s_endTick = -1;
    }
}

}  // namespace

void hudSetFade(f32 brightness) {
    s_opacity = 1.0f - brightness;
    s_startTick = s_endTick = -1;
}

// The duration is clamped so that the end tick is never negative (a negative end would mean
// no fade at all and lose the target) and never passes the largest tick.
void hudFadeTo(f32 seconds, f32 brightness) {
    const i32 now = levelNow();
    const f64 room = static_cast<f64>(0x7FFFFFFF - now);
    f64 ticks = std::trunc(static_cast<f64>(seconds) * 60.0);
    if (!(ticks > 0.0)) ticks = 0.0;  // negative and NaN
    if (ticks > room) ticks = room;
    s_startTick = now;
    s_endTick = now + static_cast<i32>(ticks);
    s_target = 1.0f - brightness;
}

bool hudIsScreenBlack() { return s_opacity >= 1.0f; }
f32 hudGetFadeOpacity() { return s_opacity; }

void hudSetLetterbox(f32 amount) { s_letterbox = amount; }
f32 hudGetLetterbox() { return s_letterbox; }

// One second of game time to come in during a script cutscene, one to go out otherwise.
void hudLetterboxUpdate(const HudPlayerState* state) {
    const f32 step = gameTicksF / 60.0f;
    if (state->reticleKind == HUD_KIND_CUTSCENE) {
        if (s_letterbox < 1.0f) {
            s_letterbox += step;
            if (s_letterbox > 1.0f) s_letterbox = 1.0f;
        }
    } else if (s_letterbox > 0.0f) {
        s_letterbox -= step;
        if (s_letterbox < 0.0f) s_letterbox = 0.0f;
    }
}

// A paused game is always dimmed, by alpha 32 even when the fade is clear. The opacity may
// lie outside 0..1 (callers give any brightness): the alpha is clamped so that it cannot
// wrap in its byte.
void hudDrawFade() {
    fadeStep();
    const bool paused = gameTicks == 0;
    if (s_opacity <= 0.0f && !paused) return;
    f32 a = std::trunc(s_opacity * static_cast<f32>(FADE_ALPHA_FULL));
    if (!(a > 0.0f)) a = 0.0f;
    if (a > static_cast<f32>(FADE_ALPHA_FULL)) a = static_cast<f32>(FADE_ALPHA_FULL);
    i32 alpha = static_cast<i32>(a);
    if (paused) alpha = static_cast<i32>(static_cast<f32>(alpha) * 0.75f + 32.0f);
    const Viewport& v = *g_viewCurrent;
    dlSetDepthMode(0);
    dlSetBlendMode(1);
    dlDrawRect(v.x0, v.y0, v.x1 + 1, v.y1 + 1, static_cast<u32>(alpha) & 0xFFu);
}

void hudDrawLetterbox() {
    if (s_letterbox <= 0.0f) return;
    const i32 h = static_cast<i32>(s_letterbox * static_cast<f32>(LETTERBOX_HEIGHT));
    const Viewport& v = *g_viewCurrent;
    dlSetDepthMode(0);
    dlSetBlendMode(1);
    dlSetScissor(v.x0, v.y0, v.x1 + 1, v.y1 + 1);
    dlDrawRect(v.x0, v.y1 - h, v.x1 + 1, v.y1 + 1, LETTERBOX_COLOUR);
    dlDrawRect(v.x0, v.y0, v.x1 + 1, v.y0 + h + 1, LETTERBOX_COLOUR);
}
