// The HUD core: the per-player state, the reset, the per-player update and the per-view
// draw, which fix the order and the conditions in which the HUD elements run.
#include "hud/hud.h"

#include "camera/camera.h"
#include "character/chrrecord.h"
#include "core/font.h"
#include "core/lang.h"
#include "core/time.h"
#include "core/view.h"
#include "game/game.h"
#include "hud/hudint.h"
#include "hud/ingamemenu.h"
#include "platform/win32_dl.h"
#include "player/player.h"
#include "weapon/gun.h"

#include <cstring>

HudPlayerState g_hudPlayers[HUD_PLAYERS];
// Shared by the draw passes: hudDraw puts the defaults back before the view overlay and again
// after it, and drawDemoBlink reads the top margin as the passes before it left it.
HudMargins g_hudMargins = {HUD_MARGIN, HUD_MARGIN, HUD_MARGIN, HUD_MARGIN};
HudEjectedSprite g_hudEjected[HUD_PLAYERS][HUD_EJECTED_SLOTS];
i32 g_hudEjectedRing;
HudBar g_hudBars[HUD_BAR_POOL];
i32 g_hudBarsUsed;

namespace {

constexpr i32 GAME_STATE_NO_HUD = 3;
// A mask of three bits (14, 15 and 16); hudDraw stops when at least one of them is set.
constexpr u32 RESULT_ENDING = 0x1C000;  // the level has ended or is ending
constexpr u32 MOVE_LOCKED = 0x20;
constexpr u32 MOVE_NO_WEAPON_A = 0x100;
constexpr u32 MOVE_NO_WEAPON_B = 0x80;
constexpr i32 TEXT_DEMO = 234;
constexpr i32 DEMO_BLINK_PERIOD = 60;   // ticks; the text shows for the first half
constexpr i32 FONT_HUD = 14;
constexpr i32 FONT_HUD_SMALL = 12;       // three or four players, and the demo text
constexpr i32 FONT_CAPTION = 24;

// Ticks into the blink period, kept within 0..59 between frames. hudReset leaves it alone.
i32 s_demoBlink;
HudTraceFn s_trace;

void marginsReset() { g_hudMargins = {HUD_MARGIN, HUD_MARGIN, HUD_MARGIN, HUD_MARGIN}; }

// The running player count clamped to 0..HUD_PLAYERS, so loops over it stay inside g_hudPlayers; a
// negative count gives no passes.
i32 hudPlayerCount() {
    const i32 n = g_gameRunningPlayers;
    return n < 0 ? 0 : (n > HUD_PLAYERS ? HUD_PLAYERS : n);
}

// The caption of the shot the intro camera is on, at the bottom left of the whole screen.
void drawShotCaption() {
    const i32 id = camGetShotCaption(currentCamera);
    if (id <= 0) return;
    const char* text = textGet(id);
    if (!text || !*text) return;
    textSetFont(FONT_CAPTION);
    dlSetDepthMode(0);
    dlSetBlendMode(1);
    // The text is drawn twice, the first copy 2 units right and down so that it lies under the
    // second as a shadow. With a screen height of 480 and text 24 high, h is 456 and the copies go
    // to y 436 and 434.
    const f32 h = static_cast<f32>(dlScreenHeight()) - textHeight(text);
    textDraw(22.0f, h - 20.0f, text, 0x40);
    textDrawOutlined(20.0f, h - 22.0f, text, 0x7F7F7F7F, 0x40);
}

// The weapon row of each hand that shows one, then the context action prompts.
void drawWeaponRow(const PlayerRecord* p, i32 kind) {
    const u32 mode = p->moveMode;
    if (kind == HUD_KIND_CUTSCENE || kind == HUD_KIND_REMOTE_CAMERA || kind == HUD_KIND_BLACK_BARS) return;
    // The mode is compared as a whole value, not tested as bits. A frame in which no ticks passed
    // draws neither the weapons nor the prompts.
    if (mode == MOVE_NO_WEAPON_A || mode == MOVE_NO_WEAPON_B || gameTicks == 0) return;
    ChrRecord* chr = chrRecordOf(p->chrProp.get());
    if (gunPlayerGunReady(&p->gunHand[1])) {
        hudTrace("hudDrawWeaponDisplay(right)");
        hudDrawWeaponDisplay(chr, &p->gunHand[1], chr ? &chr->handB : nullptr, 0);
    }
    // The left hand goes by its state number, where 0 and 3 mean nothing to show; the right hand
    // asks gunPlayerGunReady instead.
    const i32 left = p->gunHand[0].state;
    if (left != 0 && left != 3) {
        hudTrace("hudDrawWeaponDisplay(left)");
        hudDrawWeaponDisplay(chr, &p->gunHand[0], chr ? &chr->handA : nullptr, 0);
    }
    hudTrace("hudDrawPrompts");
    hudDrawPrompts();
}

// Demo playback: a blinking line at the top of player 0's view.
void drawDemoBlink(const PlayerRecord* p, i32 kind) {
    if (!(g_gameSetupCurrent.flags & GAMESETUP_FLAG_DEMO) || p->playerNum != 0) return;
    if (kind == HUD_KIND_SIGHT || kind == HUD_KIND_DIM) return;
    const i32 font = textSetFont(FONT_HUD_SMALL);
    // The remainder keeps the overshoot: 50 plus 15 ticks gives 5, which shows the text again. A
    // remainder takes the sign of its dividend, so a negative tick count could leave -5, which the
    // next line turns into 55.
    s_demoBlink = (s_demoBlink + gameTicks) % DEMO_BLINK_PERIOD;
    if (s_demoBlink < 0) s_demoBlink += DEMO_BLINK_PERIOD;
    if (s_demoBlink < DEMO_BLINK_PERIOD / 2) {
        const f32 y = static_cast<f32>(g_viewCurrent->y0 + g_hudMargins.top + 5);
        textDrawOutlined(20.0f, y, textGet(TEXT_DEMO), 0x40787880, 0x5080);
    }
    textSetFont(font);
}

}  // namespace

void hudSetTrace(HudTraceFn fn) { s_trace = fn; }
void hudTrace(const char* pass) {
    if (s_trace) s_trace(pass);
}

// Null for no player or a number outside the table; callers test the result before use.
HudPlayerState* hudStateOf(const PlayerRecord* player) {
    if (!player || player->playerNum < 0 || player->playerNum >= HUD_PLAYERS) return nullptr;
    return &g_hudPlayers[player->playerNum];
}

void hudReset() {
    std::memset(g_hudPlayers, 0, sizeof g_hudPlayers);
    std::memset(g_hudEjected, 0, sizeof g_hudEjected);
    std::memset(g_hudBars, 0, sizeof g_hudBars);
    g_hudBarsUsed = 0;
    g_hudEjectedRing = 0;
    const i32 players = hudPlayerCount();
    // Runs after the memsets and only for the running players, so g_gameRunningPlayers must be set
    // before the reset.
    for (i32 i = 0; i < players; ++i) hudResetNotices(i);
    hudNoiseReset();
    hudOverlayReset();
}

void hudUpdate() {
    PlayerRecord* p = currentPlayer;
    HudPlayerState* s = hudStateOf(p);
    if (!s) return;
    // Comes first because the noise test below and hudDraw's choices read the kind stored here.
    playerGetHudMarker(p, &s->reticleKind, &s->reticleValue);
    if (p->playerNum == 0) {
        const i32 players = playerGetCount();
        // Only player 0's update steps the noise, and the break limits it to one step however many
        // players are watching. The other players' kinds are those their latest update stored.
        for (i32 i = 0; i < players; ++i) {
            const PlayerRecord* q = playerGet(i);
            const HudPlayerState* qs = hudStateOf(q);
            if (qs && qs->reticleKind == HUD_KIND_REMOTE_CAMERA && hudRemoteCameraWatching(q)) {
                hudTrace("hudNoiseStep");
                hudNoiseStep();
                break;
            }
        }
    } else {
        playerClearTargetCount(p);
    }
    hudOverlayUpdate(s);
    hudScreenEffects(s);
    hudTrace("hudNoticeStep");
    hudNoticeStep();
    hudGaugeStep();
    if (s->cameraInputDelay > 0.0f) {
        // Counts down in seconds at 60 ticks each: 0.5 after 3 ticks is 0.45. It stops at exactly
        // 0.
        s->cameraInputDelay -= gameTicksF / 60.0f;
        if (s->cameraInputDelay < 0.0f) s->cameraInputDelay = 0.0f;
    }
}

void hudDraw() {
    const PlayerRecord* p = currentPlayer;
    // Tested before the player state, so the intro caption needs no current player.
    if (g_gameSetupCurrent.flags & GAMESETUP_FLAG_INTRO) {
        drawShotCaption();
        return;
    }
    HudPlayerState* s = hudStateOf(p);
    if (!s || g_gameState == GAME_STATE_NO_HUD) return;
    // An overlay that reports true replaces the rest of the HUD. It is asked before the ending,
    // pause and cutscene tests, so those do not hold it back.
    if (hudOverlayDraw(s)) return;
    if ((g_gameSetupCurrent.result & RESULT_ENDING) || g_ingamemenuPauseFlag ||
        camGetOverride() == CAM_OVERRIDE_CUTSCENE || s->reticleKind == HUD_KIND_NONE)
        return;
    const i32 kind = s->reticleKind;
    const i32 font = textSetFont(hudPlayerCount() >= 3 ? FONT_HUD_SMALL : FONT_HUD);
    dlSetDepthMode(0);
    dlSetBlendMode(1);
    marginsReset();
    hudTrace("hudDrawViewOverlay");
    hudDrawViewOverlay();
    marginsReset();
    if (!ingamemenuIsOpen() && kind != HUD_KIND_SCOPE && kind != HUD_KIND_SIGHT) {
        // The mode is set again before each pass, so none depends on what the previous one left.
        dlSetBlendMode(1);
        hudDrawNotices(s);
        if (p->moveMode != MOVE_LOCKED) {
            dlSetBlendMode(1);
            drawWeaponRow(p, kind);
        }
    }
    drawDemoBlink(p, kind);
    hudMapDraw();
    // Every early return lies above the font change, so the caller's font is always restored.
    textSetFont(font);
}

void hudDrawGlobal() {
    const i32 level = g_gameRunningLevel;
    if (level >= LEVEL_MENUS && level <= LEVEL_CREDITS) return;
    marginsReset();
}

bool hudIsInputFree(i32) { return true; }

i32 hudGetScreenMode() {
    const HudPlayerState* s = hudStateOf(currentPlayer);
    // Without a valid current player the kind reads 0, and hudShowsGunModel judges by that value.
    return s ? s->reticleKind : 0;
}

bool hudShowsGunModel() {
    const i32 k = hudGetScreenMode();
    return k != HUD_KIND_SCOPE && k != HUD_KIND_SIGHT && k != HUD_KIND_DIM;
}

// Hooks of the level framework, game flow and the props that have nothing to do.
void hudPreDraw() {}
void hudLevelEnd() {}
void hudPreload() {}
void hudPropHook() {}
void hudFlowHook() {}
void hudDrawScreen() {}
