// The HUD's edge panels: action prompts, power meter, camera-mode indicator, portraits and the
// watcher's option row.
#include "hud/hudprompts.h"

#include "camera/camera.h"
#include "character/chr.h"
#include "character/chrrecord.h"
#include "character/damage.h"
#include "core/colour.h"
#include "core/ctrl.h"
#include "core/font.h"
#include "core/gui.h"
#include "core/lang.h"
#include "core/time.h"
#include "core/view.h"
#include "enemy/aicore.h"
#include "game/game.h"
#include "hud/debugmenu.h"
#include "hud/hud.h"
#include "hud/hudinventory.h"
#include "hud/hudkept.h"
#include "lv/lvservices.h"
#include "platform/win32_dl.h"
#include "player/player.h"
#include "props/prop.h"
#include "sound/sound.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr f32 QUERY_SECONDS = 0.3f;
// Alpha gained or lost per unit of frameStepF, so a full fade takes 20 units.
constexpr f32 FADE_STEP = 0.05f;
constexpr i32 FONT_PROMPT = 21, FONT_CAPTION = 5;
// The control-map entries of the seven prompt buttons and of the two camera actions.
constexpr i32 PROMPT_ENTRIES[HUD_PROMPTS] = {37, 39, 38, 40, 41, 47, 45};
constexpr i32 CAMERA_ENTRIES[2] = {37, 38};
// Whole values of moveMode, compared for equality and not tested as bits.
constexpr u32 MOVE_LOCKED_A = 128, MOVE_LOCKED_B = 256;
constexpr i32 KIND_REMOTE = 9, KIND_BARS = 10;
constexpr i32 SPRITE_METER = 573, SPRITE_BAR = 574, SPRITE_FRAME = 572, SPRITE_EYE = 575;
constexpr i32 SPRITE_HIGHLIGHT = 586, SPRITE_ARROW = 105, SPRITE_WAITING = 517;
constexpr i32 CAMERA_ICONS[3] = {584, 585, 583};
constexpr i32 SOUND_CAMERA = 5028;
constexpr i32 LEVEL_ENERGY_RULES = 67;
// Caps the portraits drawn, not the characters looked at.
constexpr i32 PORTRAITS_MAX = 16;
constexpr i32 WATCHER_FIRST_SPRITE = 78;
// Not indexed by option: option 1 has two captions (239 below a value of 1, 240 from there on), so
// option 2 takes the last entry.
constexpr i32 WATCHER_CAPTIONS[4] = {238, 239, 240, 241};

// One set of prompts, not one per player. Slot i here, in the query's output and in PROMPT_ENTRIES
// is the same prompt, so the three must keep one order.
HudPromptState s_prompts;
// While set, it answers the queries in place of playerPromptTexts; null goes back to the player's
// own.
HudPromptSourceFn s_promptSource;
// Mode -1 means none has been set yet: nothing is drawn, and the first mode to arrive counts as no
// forward step.
HudCameraIndicator s_camera = {-1, 0, 0.0f};

f32 levelSeconds() { return static_cast<f32>(gameLevelTicks) / 60.0f; }

// The slots are cleared first, so one that a source leaves alone reads 0, which stands for no
// prompt.
void queryPrompts(u32 out[HUD_PROMPTS]) {
    for (i32 i = 0; i < HUD_PROMPTS; ++i) out[i] = 0;
    if (s_promptSource) return s_promptSource(out);
    playerPromptTexts(&out[0], &out[1], &out[2], &out[3], &out[4], &out[5], &out[6]);
}

// The pieces of each player's meter kept from frame to frame: each sprite and the bars have a
// piece of their own. (The camera indicator's sprites move or fade every frame they are shown.)
enum KeptPiece : i32 { KEPT_METER, KEPT_METER_ALPHA, KEPT_FRAME, KEPT_EYE, KEPT_ICON, KEPT_PIECES };
HudKeptRect s_kept[HUD_PLAYERS][KEPT_PIECES];

// The meter's bars of sprite 574 (at most four): rebuilt when the bars or the scales change.
struct Bar {
    // The body runs from x0 to x1 and the rounded end lies beyond it, so the bar reaches x1 + end.
    // The six members are four bytes each with no padding between them, which lets bars() compare
    // whole bars with memcmp; a new member must not bring padding in.
    f32 x0, y0, x1, y1, end;
    u32 colour;
};
// The kept vertices together with what they were built from: the first n bars and the texel and
// screen scales. A difference in any of these makes bars() build them again.
struct KeptBars {
    HudKeptQuads quads;
    i32 n;
    Bar bars[4];
    f32 scales[3];
};
KeptBars s_keptBars[HUD_PLAYERS];

// Null for a player number outside the table; sprite() then draws directly and keeps nothing.
HudKeptRect* keptPiece(const PlayerRecord* p, i32 piece) {
    const i32 n = p->playerNum;
    return n >= 0 && n < HUD_PLAYERS ? &s_kept[n][piece] : nullptr;
}
KeptBars* keptBars(const PlayerRecord* p) {
    const i32 n = p->playerNum;
    return n >= 0 && n < HUD_PLAYERS ? &s_keptBars[n] : nullptr;
}

// The sprite over (x0, y0)..(x1, y1) with all of its texels; from its kept piece when it has one.
void sprite(i32 row, f32 x0, f32 y0, f32 x1, f32 y1, u32 colour, HudKeptRect* keep = nullptr) {
    // A row without a texture draws nothing. The texture is set before the kept attempt, so both
    // ways of drawing find it in place.
    const i32 tex = guiGetSpriteTexture(row);
    if (tex < 0) return;
    dlSetTexture(tex);
    // The kept piece takes the colour already converted to ARGB, while the direct draw below takes
    // it as given. When the piece can't be drawn, the direct draw stands in for it.
    if (keep && hudKeptSpriteDraw(keep, tex, x0, y0, x1, y1, dlRgbaToArgb(colour))) return;
    dlDrawVavRectF(x0, y0, x1, y1, 0, 0, static_cast<i16>(dlGetTextureWidth(tex) * 16),
                   static_cast<i16>(dlGetTextureHeight(tex) * 16), colour);
}

// Bars of sprite 574, each its body (the sprite's left half) and a rounded end of `end` pixels
// (its right half) in its colour: two four-corner strips a bar, all of them joined in turn into
// one strip (two triangles of no area at each join), each over those before it.
void bars(const Bar* list, i32 n, KeptBars* keep) {
    // Draws with whatever blend mode the caller has set. The kept vertices are tried first, and
    // the strip below is the way out when they can't be held or drawn.
    const i32 tex = guiGetSpriteTexture(SPRITE_BAR);
    if (tex < 0 || n <= 0) return;
    const i16 w = static_cast<i16>(dlGetTextureWidth(tex) * 16), h = static_cast<i16>(dlGetTextureHeight(tex) * 16);
    dlSetTexture(tex);
    // Kept: each four-corner strip is the two triangles of its rectangle (the joins cover nothing).
    bool fresh;
    // A bar is two rectangles of six vertices, so 12 each and 48 for the full four. The limit of
    // four is the size of keep->bars, and a longer list goes straight to the strip.
    if (keep && n <= 4 && hudKeptUsable() && hudKeptHold(&keep->quads.range, static_cast<u32>(12 * n), &fresh)) {
        // The vertices are worked out from these scales, so a new texture size or screen width
        // makes them stale even when the bars are the same.
        const f32 scales[3] = {g_state.texelScaleU, g_state.texelScaleV, g_state.screenW};
        if (fresh || keep->n != n || std::memcmp(keep->bars, list, sizeof(Bar) * static_cast<u32>(n)) != 0 ||
            std::memcmp(keep->scales, scales, sizeof scales) != 0) {
            // Each hudKeptRect call returns where the next rectangle goes, so the write position
            // must be carried from call to call.
            u8* at = keep->quads.last;
            for (i32 i = 0; i < n; ++i) {
                const Bar& b = list[i];
                const u32 argb = dlConsoleToArgb(b.colour);
                at = hudKeptRect(at, b.x0, b.y0, b.x1, b.y1, 0, 0, static_cast<i16>(w / 2), h, argb);
                at = hudKeptRect(at, b.x1, b.y0, b.x1 + b.end, b.y1, static_cast<i16>(w / 2), 0, w, h, argb);
            }
            // The key is stored along with the new vertices; without it the next frame would find
            // a difference and build them again.
            keep->n = n;
            std::memcpy(keep->bars, list, sizeof(Bar) * static_cast<u32>(n));
            std::memcpy(keep->scales, scales, sizeof scales);
            dlKeptWrite(static_cast<u32>(keep->quads.range.first), keep->quads.last, static_cast<u32>(12 * n));
        }
        if (dlDrawKept(static_cast<u32>(keep->quads.range.first), static_cast<u32>(12 * n))) return;
    }
    // A bar takes 4 + 2 + 4 = 10 vertices with its inner join, and 2 more join it to the next: 10
    // for one bar, 46 for four.
    dlBegin(2, 146, 2, 10 * n + 2 * (n - 1), DL_TEX_KEEP);
    const f32 u0 = dlTexelU(0), um = dlTexelU(static_cast<i16>(w / 2)), u1 = dlTexelU(w);
    const f32 v0 = dlTexelV(0), v1 = dlTexelV(h);
    constexpr f32 Z_2D = 0.001f;  // the depth of every 2D rectangle
    const f32 vs[4] = {v0, v0, v1, v1}, bu[4] = {u0, um, u0, um}, tu[4] = {um, u1, um, u1};
    for (i32 i = 0; i < n; ++i) {
        const Bar& b = list[i];
        const u32 argb = dlConsoleToArgb(b.colour);
        // Corners top-left, top-right, bottom-left, bottom-right.
        const f32 ys[4] = {b.y0, b.y0, b.y1, b.y1};
        // The end starts exactly at the body's right edge, where both also share the middle texel
        // coordinate, so no seam shows between them.
        const f32 bx[4] = {b.x0, b.x1, b.x0, b.x1}, tx[4] = {b.x1, b.x1 + b.end, b.x1, b.x1 + b.end};
        dlStripJoinedUv(4, bx, ys, bu, vs, Z_2D, argb);
        dlStripJoinedUv(4, tx, ys, tu, vs, Z_2D, argb);
    }
    dlEnd();
}

const Viewport& view() { return *g_viewCurrent; }

bool firstPerson(const PlayerRecord* p) { return (p->flags & PLAYER_FLAG_FIRST_PERSON_AIM) != 0; }
// A player without a controls block counts as not having the second style.
bool secondCameraStyle(const PlayerRecord* p) {
    const u32* block = p->controlsBlock;
    return block && block[66] == 1;
}

}  // namespace

// ---- Prompts ------------------------------------------------------------------------------

const HudPromptState* hudPromptState() { return &s_prompts; }
void hudSetPromptSourceForTests(HudPromptSourceFn fn) { s_promptSource = fn; }

// Drops the prompts at once, with no fade. hudOverlayUpdate calls it on each update in a cutscene
// or the inventory, so prompts start afresh afterwards.
void hudPromptsReset() { s_prompts = HudPromptState{}; }

// Two stages: about every 0.3 seconds the wanted texts are asked for and set the states, then on
// each update the states move the alphas. With no ticks passing, both stand still.
void hudPromptsUpdate() {
    if (gameTicks == 0 || !currentPlayer) return;
    const f32 now = levelSeconds();
    // A small allowance keeps 18 ticks at 60 a second one query apart despite the rounding.
    if (now - s_prompts.lastQuery >= QUERY_SECONDS - 1e-4f || now < s_prompts.lastQuery) {
        s_prompts.lastQuery = now;
        u32 ids[HUD_PROMPTS];
        queryPrompts(ids);
        for (i32 i = 0; i < HUD_PROMPTS; ++i) {
            HudPrompt& e = s_prompts.prompts[i];
            // A slot can't swap its text while visible. If A is shown and B is wanted, A fades out
            // under its own text, the slot is emptied, and a later query finds it hidden and
            // starts B. A wanted text of 0 fades the slot out the same way.
            if (ids[i] != e.text) {
                if (e.state == PROMPT_HIDDEN || e.state == PROMPT_JUST_HIDDEN) {
                    e.text = ids[i];
                    e.state = PROMPT_FADING_IN;
                } else {
                    e.state = PROMPT_FADING_OUT;
                }
            } else if (ids[i] != 0 && e.state != PROMPT_SHOWN) {
                // The text is wanted again before its fade-out ended: it turns round from its
                // present alpha instead of starting at 0.
                e.state = PROMPT_FADING_IN;
            }
        }
    }
    // Scaled by the frame step, so the fade lasts the same time at any frame rate: at a step of 2
    // it takes ten updates.
    const f32 step = frameStepF * FADE_STEP;
    for (HudPrompt& e : s_prompts.prompts) {
        switch (e.state) {
        case PROMPT_FADING_IN:
            e.alpha += step;
            if (e.alpha >= 1.0f) {
                e.alpha = 1.0f;
                e.state = PROMPT_SHOWN;
            }
            break;
        case PROMPT_FADING_OUT:
            e.alpha -= step;
            if (e.alpha <= 0.0f) {
                e.alpha = 0.0f;
                // Held until the next update. The slot can take a new text already, but
                // hudDrawPrompts still counts it as a line at alpha 0, so the prompts above it
                // drop one frame later.
                e.state = PROMPT_JUST_HIDDEN;
                e.text = 0;
            }
            break;
        case PROMPT_JUST_HIDDEN: e.state = PROMPT_HIDDEN; break;
        default: break;
        }
    }
}

// Hides the drawing only. hudPromptsUpdate doesn't ask this, so the fades go on behind a debug
// menu or a locked move mode.
bool hudPromptsHidden() {
    const PlayerRecord* p = currentPlayer;
    if (!p || debugMenuActive() || ingamemenuIsInventoryOpen() || hudIsScreenBlack() || gameTicks == 0) return true;
    const HudPlayerState* s = hudStateOf(p);
    const i32 kind = s ? s->reticleKind : 0;
    return kind == KIND_REMOTE || kind == KIND_BARS || p->moveMode == MOVE_LOCKED_A || p->moveMode == MOVE_LOCKED_B;
}

void hudDrawPrompts() {
    if (hudPromptsHidden()) return;
    const PlayerRecord* p = currentPlayer;
    const i32 font = textSetFont(FONT_PROMPT);
    dlSetBlendMode(1);
    const f32 line = textLineHeight();
    const Viewport& v = view();
    // The lowest line sits on the bottom margin, and later prompts stack upwards from it.
    f32 y = static_cast<f32>(v.y1 - g_hudMargins.bottom) - line;
    char text[256];
    textBatchBegin();  // the prompts, one above another in one font, share draws
    for (i32 i = 0; i < HUD_PROMPTS; ++i) {
        const HudPrompt& e = s_prompts.prompts[i];
        if (e.state == PROMPT_HIDDEN) continue;
        // The names come from the player's own control map, so a changed button shows in the
        // prompt.
        const char* keys = ctrlButtonKeyNames(p->controlMap.action[PROMPT_ENTRIES[i]]);
        std::snprintf(text, sizeof text, "%s %s", e.text ? textGet(static_cast<i32>(e.text)) : "", keys ? keys : "");
        // Alpha runs to 127, not 255: 1.0 gives 127 and 0.5 gives 63.
        const u32 a = static_cast<u32>(static_cast<i32>(e.alpha * 127.0f)) & 0xffu;
        textDrawOutlined(static_cast<f32>(v.x1 - g_hudMargins.right) - textWidth(text), y, text, 0x64646400u | a, a);
        // Reached by drawn prompts alone, so a hidden slot leaves no gap.
        y -= line + 3.0f;
    }
    textBatchEnd();
    textSetFont(font);
}

// ---- Power meter --------------------------------------------------------------------------

f32 hudMeterEnergy(f32 energy, f32 maximum, i32 level, u32 flags, i32 v16, i32 v19) {
    f32 e = maximum > 0.0f ? energy / maximum : 0.0f;
    // Written as a negated test so that a NaN ends up as 0 too.
    if (!(e > 0.0f)) e = 0.0f;
    if (level != LEVEL_ENERGY_RULES) return e;
    const f32 v = static_cast<f32>(v16);
    // The first matching flag wins, and this one keeps the plain energy ratio. With v16 at 3 the
    // others give 0.7, 0.8 and 0.88, whatever the energy is.
    if (flags & 0x40000u) {
    } else if (flags & 0x400u) {
        e = 1.0f - 0.1f * v;
    } else if (flags & 0x80000u) {
        e = 1.0f - v / 15.0f;
    } else if (v19 == 2) {
        e = 1.0f - 0.04f * v;
    }
    // A large count takes the rules above below zero: v16 at 12 under the first gives -0.2, shown
    // as empty.
    return e < 0.0f ? 0.0f : e;
}

// Both colours brighten with the root of g, green in the second lowest byte and red in the lowest.
// At g = 0 they are 0x1040 and 0x2040; at g = 2, c is 1.2 and they are 0x238c and 0x4080.
void hudMeterColours(f32 g, u32* barColour, u32* inner) {
    const f32 c = std::sqrt(std::max(0.5f * g, 0.0f)) * 1.2f;
    auto word = [](f32 c, f32 a, f32 b) {
        return ((static_cast<u32>(static_cast<i32>((c + 1.0f) * a)) & 255u) << 8) |
               (static_cast<u32>(static_cast<i32>((c + 1.0f) * b)) & 255u);
    };
    *barColour = word(c, 16.0f, 64.0f);
    // The inner colour stops at c = 1, so it goes no higher than 0x4080 while the outer one climbs
    // on.
    const f32 ci = c < 0.0f ? 0.0f : (c > 1.0f ? 1.0f : c);
    *inner = word(ci, 32.0f, 64.0f);
}

// Gives -1 for a power without an icon, no power included. The offset is written in each case, and
// -4 lifts the icon four pixels.
i32 hudMeterIcon(i32 power, i32* offset) {
    *offset = 0;
    switch (power) {
    case PSI_TELEKINESIS: return 533;
    case PSI_CHARM: return 519;
    case PSI_HEALING: return 522;
    case PSI_PROJECTION: *offset = -4; return 526;
    case PSI_ATTACK: *offset = -4; return 527;
    default: return -1;
    }
}

void hudDrawPowerMeter() {
    const PlayerRecord* p = currentPlayer;
    if (!p) return;
    const Viewport& v = view();
    const f32 X = static_cast<f32>(v.x0 + g_hudMargins.left), Y = static_cast<f32>(v.y0 + g_hudMargins.top);
    dlSetBlendMode(1);
    sprite(SPRITE_METER, X, Y, X + 140.0f, Y + 40.0f, 0x00000070u, keptPiece(p, KEPT_METER));
    // Meant for the one sprite below and set back right after it; left on, it would also govern
    // the bars, the frame and the icons.
    dlSetColourWriteMode(3);
    dlSetBlendMode(14);
    // The same sprite and place as above but another colour, hence a piece of its own: sharing one
    // would have the two draws undo each other each frame.
    sprite(SPRITE_METER, X, Y, X + 140.0f, Y + 40.0f, 0x0000007fu, keptPiece(p, KEPT_METER_ALPHA));
    dlSetColourWriteMode(1);
    dlSetBlendMode(8);
    const PropRecord* chr = p->chrProp;
    const HudBar* hb = chr ? static_cast<const HudBar*>(chr->hudMarker.get()) : nullptr;
    u32 barColour, inner;
    hudMeterColours(hb ? hb->displayTimer : 0.0f, &barColour, &inner);
    const f32 e = hudMeterEnergy(p->psi.energy, p->psi.maximum, g_gameRunningLevel,
                                 g_gameSetupCurrent.flags, g_gameRunningLevel == LEVEL_ENERGY_RULES ? lvVarGetInt(16) : 0,
                                 g_gameRunningLevel == LEVEL_ENERGY_RULES ? lvVarGetInt(19) : 0);
    // Cut to whole pixels: a third of the energy gives 27 or 28, never a part of a pixel.
    const f32 len = static_cast<f32>(static_cast<i32>(84.0f * e));
    // Each gauge is a wide bar with a narrower, brighter one over it, so the order in the list
    // matters. At no energy the bodies have no width but the rounded ends still show.
    Bar list[4] = {{X + 16.0f, Y + 4.0f, X + 16.0f + len, Y + 18.0f, 14.0f, barColour},
                   {X + 16.0f, Y + 8.0f, X + 16.0f + len, Y + 14.0f, 6.0f, inner}};
    i32 count = 2;
    const i32 power = p->psi.power;
    if (power >= 0) {
        const i32 level = psiGetLevel(&p->psi, power);
        constexpr f32 LEVELS = 3.0f;  // the power levels a power can reach
        const f32 f = level > 0 ? static_cast<f32>(level) / LEVELS : 0.0f;
        // The right end stays at X + 124 and the bar grows to the left: level 1 starts at X + 96,
        // level 3 at X + 40.
        const f32 x0 = X + 124.0f - static_cast<f32>(static_cast<i32>(84.0f * (f > 1.0f ? 1.0f : f)));
        list[count++] = {x0, Y + 22.0f, X + 124.0f, Y + 36.0f, 14.0f, 0x403010u};
        list[count++] = {x0, Y + 26.0f, X + 124.0f, Y + 32.0f, 6.0f, 0x7f6040u};
    }
    bars(list, count, keptBars(p));
    // The frame goes over the bars, and the eye and the power's icon over the frame.
    dlSetBlendMode(2);
    sprite(SPRITE_FRAME, X, Y, X + 140.0f, Y + 40.0f, 0x1020307fu, keptPiece(p, KEPT_FRAME));
    dlSetBlendMode(1);
    sprite(SPRITE_EYE, X + 6.0f, Y + 10.0f, X + 28.0f, Y + 32.0f, 0x7f7f7f7fu, keptPiece(p, KEPT_EYE));
    i32 o = 0;
    const i32 icon = hudMeterIcon(power, &o);
    if (icon >= 0)
        sprite(icon, X + 110.0f, Y + 10.0f + o, X + 134.0f, Y + 32.0f + o, 0x7f7f7f7fu, keptPiece(p, KEPT_ICON));
}

// ---- Camera indicator -------------------------------------------------------------------------

const HudCameraIndicator* hudCameraIndicatorState() { return &s_camera; }
void hudCameraIndicatorResetForTests() { s_camera = {-1, 0, 0.0f}; }
void hudCameraIndicatorSetForTests(const HudCameraIndicator& state) { s_camera = state; }

// The three modes form a ring, so 2 to 0 is a step forward and 0 to 2 a step back, against their
// numbers.
bool hudCameraDirection(i32 from, i32 to) {
    if (from == 2 && to == 0) return true;
    return to > from && !(from == 0 && to == 2);
}

void hudCameraIndicatorSetMode(i32 mode) {
    // The same mode again changes nothing, so repeated presses neither restart the slide nor
    // repeat the sound.
    if (mode == s_camera.mode) return;
    // Must come before the mode is overwritten, as it compares the old one with the new.
    s_camera.direction = s_camera.mode >= 0 && hudCameraDirection(s_camera.mode, mode) ? 1 : 0;
    s_camera.mode = mode;
    s_camera.timer = 1.0f;
    soundPlay(SOUND_CAMERA);
}

void hudDrawCameraIndicator() {
    const PlayerRecord* p = currentPlayer;
    if (!p) return;
    const u32 pressed = ctrlButtonsPressed(static_cast<i32>(p->controller));
    // Looked at before the early return below, so a press can bring back an indicator that has run
    // out. First-person aim goes before the camera style.
    if (pressed & (p->controlMap.action[CAMERA_ENTRIES[0]] | p->controlMap.action[CAMERA_ENTRIES[1]]))
        hudCameraIndicatorSetMode(firstPerson(p) ? 2 : (secondCameraStyle(p) ? 1 : 0));
    if (!(s_camera.timer > 0.0f) || s_camera.mode < 0) return;
    const Viewport& v = view();
    const f32 X = static_cast<f32>(v.x0 + g_hudMargins.left + 148), Y = static_cast<f32>(v.y0 + g_hudMargins.top + 4);
    const f32 t = s_camera.timer;
    const f32 slide = t > 0.5f ? (t - 0.5f) * 2.0f : 0.0f;  // 1 at the change .. 0 once in place
    const f32 shift = 32.0f * slide * (s_camera.direction ? -1.0f : 1.0f);
    // Stays bright for long and drops late: at t = 0.5 it is still about 0.84. The cosine can fall
    // a hair below zero as t nears 0, and its root would be NaN without the max.
    const f32 fade = std::sqrt(std::max(std::cos((1.0f - t) * 1.5707964f), 0.0f));
    const u32 a = static_cast<u32>(static_cast<i32>(127.0f * std::min(fade, 1.0f)));
    dlSetBlendMode(1);
    for (i32 slot = -1; slot <= 1; ++slot) {
        // The 3 keeps the remainder from going negative: mode 0 at slot -1 gives 2.
        const i32 mode = (s_camera.mode + slot + 3) % 3;
        const f32 y = Y + 32.0f * static_cast<f32>(slot + 1) + shift;
        sprite(CAMERA_ICONS[mode], X, y, X + 32.0f, y + 32.0f, 0x7f7f7f00u | (slot == 0 ? a : a / 2));
    }
    // The highlight waits for the icons to stop, in the second half of the timer, since it is
    // drawn at a fixed place.
    if (slide <= 0.0f) {
        dlSetBlendMode(2);
        sprite(SPRITE_HIGHLIGHT, X - 1.0f, Y + 31.0f, X + 31.0f, Y + 63.0f, 0x30405000u | a);
        dlSetBlendMode(3);
        sprite(SPRITE_HIGHLIGHT, X, Y + 32.0f, X + 32.0f, Y + 64.0f, 0x28201800u | a);
    }
    dlSetBlendMode(1);
    // Counted down only when drawn: 240 frame units in all, the first 120 of them sliding.
    s_camera.timer -= frameStepF / 240.0f;
}

// ---- Portraits --------------------------------------------------------------------------------

bool hudPortraitTracked(u32 flags1, u32 flags2, f32 health, f32 maximum) {
    if (flags1 & CHR_FLAGS1_PORTRAIT_ALWAYS) return true;
    // At full health this flag alone is not enough, and the second flag word decides.
    if ((flags1 & CHR_FLAGS1_PORTRAIT_DAMAGE) && health < maximum) return true;
    return (flags2 & CHR_FLAGS2_PORTRAIT) != 0;
}

// Slots count from 1, from right to left: with right 640 and margin 10 the first is at 590. The
// 32-pixel portraits are left 8 apart.
i32 hudPortraitX(i32 right, i32 margin, i32 slot) { return right - 40 * slot - margin; }

f32 hudPortraitFraction(f32 health, f32 maximum) {
    if (!(maximum > 0.0f)) return 0.0f;
    const f32 f = health / maximum;
    return f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
}

bool hudPortraitArrow(f32 dx, f32 dy, f32* ex, f32* ey) {
    const f32 len = std::sqrt(dx * dx + dy * dy);
    // Too short to have a direction: the outputs stay untouched. Otherwise the result is 20 long,
    // so (3, 4) becomes (12, 16).
    if (!(len > 1e-6f)) return false;
    *ex = dx / len * 20.0f;
    *ey = dy / len * 20.0f;
    return true;
}

void hudDrawCharacterPortraits() {
    const PlayerRecord* p = currentPlayer;
    if (!p) return;
    const Viewport& v = view();
    const i32 n = aiActiveCount();
    i32 slot = 0;
    dlSetBlendMode(1);
    for (i32 i = 0; i < n && slot < PORTRAITS_MAX; ++i) {
        ChrRecord* chr = aiActiveAt(i);
        PropRecord* obj = chr ? chr->obj.get() : nullptr;
        if (!obj) continue;
        const f32 health = chrGetHealth(obj), maximum = damageChrMaxHealth(obj);
        if (!hudPortraitTracked(chr->flags1, chr->flags2, health, maximum)) continue;
        struct Reply {
            // Starts at -1, so a character that answers without naming a sprite gets no portrait.
            i32 sprite;
            u32 flags;
        } reply = {-1, 0};
        if (!aiSendMessage(obj, AIMSG_HUD_QUERY, &reply, 0) || reply.sprite < 0) continue;
        // Counted after all the checks, so skipped characters leave no gap in the row.
        ++slot;
        const i32 x0 = hudPortraitX(v.x1, g_hudMargins.right, slot), y0 = v.y0 + g_hudMargins.top + 10;
        f32 fraction = hudPortraitFraction(health, maximum);
        // At a fifth of health or less the fraction swings between 0 and its value, and the tint
        // and the health bar below pulse with it.
        if (fraction <= 0.2f) fraction *= 0.5f + 0.5f * std::sin(static_cast<f32>(gameLevelTicks) * 0.2f);
        const u32 bright = psiIsTargetChr(obj) ? 0x60u + static_cast<u32>(32.0f * std::sin(gameLevelTicks * 0.1f)) : 0x60u;
        const u32 tint = colLerp((bright << 24) | (bright << 16) | (bright << 8), 0x60202000u, fraction);
        sprite(reply.sprite, f32(x0), f32(y0), f32(x0 + 32), f32(y0 + 32), (tint & 0xffffff00u) | 128u);
        if (reply.flags & 2u) {
            f32 ex = 0.0f, ey = 0.0f;
            const f32 dx = obj->position[0] - p->pos.x, dy = obj->position[2] - p->pos.z;
            // Screen y grows downwards, so z is turned round to make larger z point up. The arrow
            // follows the world's axes, not the way the player faces.
            if (hudPortraitArrow(dx, -dy, &ex, &ey)) {
                const f32 cx = f32(x0 + 16), cy = f32(y0 + 16);
                sprite(SPRITE_ARROW, cx + ex - 5.0f, cy + ey - 5.0f, cx + ex + 5.0f, cy + ey + 5.0f, 0x7f7f7f7fu);
                dlDrawLineF(cx, cy, cx + ex, cy + ey, 0x7f7f7f7fu);
            }
        }
        if (reply.flags & 1u) {
            dlSetBlendMode(2);
            dlDrawRect(x0 - 1, y0 + 33, x0 + 31, y0 + 38, 0x3040507fu);
            dlSetBlendMode(3);
            dlDrawRect(x0 + 1, y0 + 35, x0 + 33, y0 + 40, 0x2820187fu);
            // The filled part in whole pixels: half health gives 16 of the 32.
            dlDrawRect(x0, y0 + 34, x0 + static_cast<i32>(32.0f * fraction), y0 + 39, 0x3040507fu);
            // The blend mode is set once before the loop, so it must be back for the next
            // portrait.
            dlSetBlendMode(1);
        }
    }
}

// ---- Watcher row --------------------------------------------------------------------------------

u32 hudWatcherOptions(const PropRecord*) { return 3; }

// No HUD state hides nothing.
bool hudKindHidesHud(const HudPlayerState* s) {
    return s && (s->reticleKind == HUD_KIND_INVENTORY || s->reticleKind == HUD_KIND_CUTSCENE);
}

void hudDrawWatcherRow() {
    const PlayerRecord* p = currentPlayer;
    const HudPlayerState* s = hudStateOf(p);
    if (!s) return;
    const Viewport& v = view();
    // One bit per option, changing just its colour: with 3, options 0 and 1 are bright and the
    // other two dim.
    const u32 enabled = hudWatcherOptions(p->chrProp);
    const f32 value = s->reticleValue;
    // Full at a value of 2: a value of 1 gives 63, and below zero the row is invisible.
    const u32 a = static_cast<u32>(static_cast<i32>(127.0f * std::min(1.0f, std::max(value, 0.0f) / 2.0f)));
    i32 widths[4], heights[4], total = 0;
    for (i32 i = 0; i < 4; ++i) {
        const i32 tex = guiGetSpriteTexture(WATCHER_FIRST_SPRITE + i);
        const f32 scale = i == s->cameraOption ? 0.5f : 0.4f;
        // Widths are settled before drawing, as the row must be centred and the chosen option is
        // larger. A missing texture takes no width but keeps its gap.
        widths[i] = tex >= 0 ? static_cast<i32>(dlGetTextureWidth(tex) * scale) : 0;
        heights[i] = tex >= 0 ? static_cast<i32>(dlGetTextureHeight(tex) * scale) : 0;
        total += widths[i] + (i ? 12 : 0);
    }
    const i32 left = v.x0 + g_hudMargins.left, right = v.x1 - g_hudMargins.right;
    i32 x = left + (right - left - total) / 2;
    // Leaves 20 pixels for the caption; the sprites stand on this line, so the larger one rises
    // above the rest.
    const i32 bottom = v.y1 - g_hudMargins.bottom - 20;
    dlSetBlendMode(1);
    for (i32 i = 0; i < 4; ++i) {
        const u32 colour = ((enabled >> i) & 1u) ? 0x3c6e4100u : 0x14281900u;
        sprite(WATCHER_FIRST_SPRITE + i, f32(x), f32(bottom - heights[i]), f32(x + widths[i]), f32(bottom), colour | a);
        x += widths[i] + 12;
    }
    const i32 option = s->cameraOption;
    i32 caption = -1;
    if (option == 0) caption = WATCHER_CAPTIONS[0];
    else if (option == 1) caption = value >= 1.0f ? WATCHER_CAPTIONS[2] : WATCHER_CAPTIONS[1];
    else if (option == 2) caption = WATCHER_CAPTIONS[3];
    // An option without a caption, such as 3, ends here, before the font is changed.
    if (caption < 0) return;
    const i32 font = textSetFont(FONT_CAPTION);
    const char* text = textGet(caption);
    // Centred on the whole view, while the row above is centred between the margins.
    textDraw(static_cast<f32>(v.x0 + v.x1) * 0.5f - textWidth(text) * 0.5f,
             static_cast<f32>(v.y1 - g_hudMargins.bottom) - textLineHeight(), text, 0x6e6e6e00u | a);
    textSetFont(font);
}
