// The subtitle line at the bottom of the view: one line for the whole game, held by its
// owner at a priority, fading in while held and out once released; and the speech block of
// the speech that belongs to no character.
#include "hud/hud.h"

#include "character/chr.h"
#include "core/font.h"
#include "core/lang.h"
#include "core/time.h"
#include "core/view.h"
#include "cutscene/cutscene.h"
#include "game/stats.h"
#include "platform/win32_dl.h"

#include <cstdio>
#include <cstring>

namespace {

// Callers set a line with an owner and a priority, and a per-update step moves its fade while
// drawing only reads the result. Release merely drops the owner and priority; the text stays until
// the update has faded it to zero, so updates must keep running for a line to end. One static
// record holds all of this, along with the ownerless speech block that the same update advances.
constexpr i32 SPEAKER_SIZE = 100;
constexpr i32 PRIORITY_FREE = 1;
constexpr i32 LINGER_UPDATES = 2;
constexpr i32 FONT_SUBTITLE = 21;
constexpr i32 FONT_SPEAKER = 18;
constexpr f32 FADE_TICKS = 30.0f;

struct SubtitleLine {
    u32 textId;  // 0: no line
    char speaker[SPEAKER_SIZE];
    u32 owner;   // 0: released
    u32 colour;
    i32 priority;
    u32 visible;
    f32 fade;    // 0..1
    i32 linger;
    ChrSpeechBlock speech;
};

SubtitleLine s_sub = {0, {0}, 0, 0x7F7F7F7F, PRIORITY_FREE, 0, 0.0f, 0, {}};

}  // namespace

// An equal priority replaces the current line, a lower one is ignored. The fade is left alone, so
// a line that takes over at 0.6 carries on from 0.6.
void hudSetSubtitle(u32 textId, u32 owner, u32 colour, u32, i32 priority, u32 visible, const char* speaker) {
    if (textId == 0 || priority < s_sub.priority) return;
    s_sub.textId = textId;
    std::strncpy(s_sub.speaker, speaker ? speaker : "", SPEAKER_SIZE - 1);
    s_sub.speaker[SPEAKER_SIZE - 1] = 0;
    s_sub.owner = owner;
    s_sub.colour = colour;
    s_sub.priority = priority;
    s_sub.visible = visible;
}

// A holder whose line has been replaced by another owner's no longer matches, so its late release
// cannot end the newer line.
void hudReleaseSubtitle(u32 owner) {
    if (owner != s_sub.owner) return;
    s_sub.priority = PRIORITY_FREE;
    s_sub.owner = 0;
}

// Stays true through the fade-out, and also for a line set as not visible.
bool hudIsSubtitleShowing(bool withLinger) { return s_sub.textId != 0 || (withLinger && s_sub.linger != 0); }
void hudSubtitleLinger() { s_sub.linger = LINGER_UPDATES; }

// Grows with the text's byte length: 25 bytes give (25 + 15) * 0.06 = 2.4, and missing text still
// gives 0.9.
f32 hudSubtitleDuration(u32 textId) {
    const char* t = textGet(static_cast<i32>(textId));
    return static_cast<f32>((t ? std::strlen(t) : 0) + 15) * 0.06f;
}

void hudSubtitleReset() {
    s_sub.textId = 0;
    s_sub.fade = 0.0f;
    s_sub.owner = 0;
    s_sub.priority = PRIORITY_FREE;
    s_sub.linger = 0;
    chrSpeechReset(&s_sub.speech, 0);
}

// Half a second of game time to fade in or out; still while the game clock is paused.
void hudSubtitleUpdate() {
    if (s_sub.linger != 0) --s_sub.linger;
    chrSpeechUpdate(&s_sub.speech, nullptr);
    if (s_sub.textId == 0) return;
    const f32 step = gameTicksF / FADE_TICKS;
    if (s_sub.owner == 0) {
        s_sub.fade -= step;
        if (s_sub.fade <= 0.0f) {
            s_sub.fade = 0.0f;
            // Clearing the id only here keeps the released text drawable while it fades.
            s_sub.textId = 0;
        }
    } else if (s_sub.fade < 1.0f) {
        s_sub.fade += step;
        if (s_sub.fade >= 1.0f) s_sub.fade = 1.0f;
    }
}

void hudDrawSubtitle() {
    if (s_sub.textId == 0 || !s_sub.visible || !gameSubtitlesEnabled()) return;
    const i32 blend = dlSetBlendMode(1);
    const i32 font = textSetFont(FONT_SUBTITLE);
    f32 af = s_sub.fade * 128.0f;
    af = !(af > 0.0f) ? 0.0f : (af > 128.0f ? 128.0f : af);
    const u32 a = static_cast<u32>(af);
    const Viewport& v = *g_viewCurrent;
    const char* text = textWrap(textGet(static_cast<i32>(s_sub.textId)), static_cast<f32>(v.width - 256));
    i32 w, h;
    textSize(&w, &h, text);
    i32 x = v.centreX - w / 2;
    i32 y = v.y1 - g_hudMargins.bottom - h - 50;
    // At full fade a is 128, so the panels' alphas are 32 and 64.
    const HudPanelBox panels[2] = {{x - 6, y - 6, x + w + 6, y + h + 6, ((a >> 2) << 24) | 0x1826, 9},
                                   {x - 4, y - 4, x + w + 4, y + h + 4, (a >> 1) << 24, 8}};
    hudDrawPanels(panels, 2);
    // The low byte of the colour is alpha, replaced here by the fade's.
    const u32 colour = (s_sub.colour & 0xFFFFFF00u) | a;
    i32 tx = x, ty = y;
    textDrawPosI(&tx, &ty, text, colour);
    char name[SPEAKER_SIZE + 2];
    std::snprintf(name, sizeof name, "%s:", s_sub.speaker);
    textSetFont(FONT_SPEAKER);
    textDrawShadowed(static_cast<f32>(x), static_cast<f32>(y - 13), name, s_sub.colour, a);
    textSetFont(font);
    dlSetBlendMode(blend);
}

const char* hudSubtitleSpeaker() { return s_sub.speaker; }
