/*
 * Steps through the boot screens as a small state machine: bootTick advances the state and counter
 * in g_boot, and bootDraw picks what to show from them. loadingReset has to come first, since the
 * language is read in state 0. The states then run 1, 2, 3 and 6, and the last one requests the
 * change to the menus.
 */
#include "frontend/boot.h"

#include "camera/camera.h"
#include "core/bootprogress.h"
#include "core/ctrl.h"
#include "core/gui.h"
#include "core/lang.h"
#include "core/time.h"
#include "core/view.h"
#include "frontend/frontend.h"
#include "game/game.h"
#include "mpeg/movie.h"
#include "platform/win32_dl.h"
#include "platform/win32_main.h"
#include "sound/music.h"

BootState g_boot;

namespace {

// Indexed by language and not in sprite order: language 3 takes 594 and language 4 takes 593.
const i32 NOTICE_SPRITES[TEXT_LANGUAGE_COUNT] = {591, 591, 592, 594, 593, 595};

void leaveForTheMenus() {
    GameSetup setup;
    gameSetupDefaults(&setup);
    setup.level = LEVEL_MENUS;
    setup.flags |= GAMESETUP_FLAG_CUTSCENE;
    setup.flowRow = GAMEFLOW_MENUS_ROW;
    for (i32 i = setup.playerCount - 1; i >= 0; --i)
        if (i < GAMESETUP_MAX_SLOTS) setup.charType[i] = static_cast<u8>(gameCharTypeFor(i, LEVEL_MENUS));
    gameDeferedReset(&setup);
}

}  // namespace

i32 bootNoticeSprite(i32 language) {
    // An unset language, the -1 stored by loadingReset, falls back to entry 1.
    return language >= 0 && language < TEXT_LANGUAGE_COUNT ? NOTICE_SPRITES[language] : NOTICE_SPRITES[1];
}

void loadingReset() {
    g_boot.bootState = 0;
    g_boot.bootCounter = 0;
    winLanguage = -1;
}

void bootPreload() { textPreloadLanguages(); }

i32 bootFadeAlpha(i32 f, i32 h) {
    const i32 t = g_boot.bootCounter;
    // Without a fade length the divisions below would be by zero, so the alpha simply switches off
    // after the hold.
    if (f <= 0) return t < h ? 127 : 0;
    if (t < f) return t * 127 / f;
    if (t < f + h) return 127;
    // With f 30 and h 360, tick 15 gives 63 on the way in and tick 400 gives 127 * 20 / 30 = 84 on
    // the way out.
    if (t < 2 * f + h) return 127 * (2 * f + h - t) / f;
    return 0;
}

void bootTick() {
    musicSetMasterVolume(100.0f);
    // The bar the coming load of the menus draws.
    const i32 bottom = g_viewCurrent ? g_viewCurrent->y1 : dlScreenHeight() - 1;
    bootProgressSetRect(BOOT_BAR_X, bottom - BOOT_BAR_ABOVE_BOTTOM, BOOT_BAR_WIDTH, BOOT_BAR_HEIGHT);
    bootProgressBeginSequence(0);
    bootProgressSetPhase(BOOT_PHASE_PRELOAD);
    bootProgressEnable(0);
    ctrlSetPadMap(0, 1, 2, 3);
    if (g_boot.bootState == 0) {
        winLanguage = winUserLanguage();
        frontendSetLanguageCopy(static_cast<u32>(winLanguage));
        // The switch below sees state 1 in this same tick, so the movies follow at once.
        g_boot.bootState = 1;
    }
    if (winLanguage != -1) textLoadLanguage();

    const i32 ticks = frameStep > 0 ? frameStep : 0;
    switch (g_boot.bootState) {
    case 1:
        moviePlay("trailers/stngf");
        moviePlay("trailers/stngc");
        g_boot.bootState = 2;
        break;
    case 2:
        ctrlButtonsPressed(0);  // the notice cannot be skipped
        g_boot.bootCounter += ticks;
        if (g_boot.bootCounter > BOOT_SCREEN_TICKS) {
            g_boot.bootCounter = 0;
            g_boot.bootState = 3;
        }
        break;
    case 3:
        g_boot.bootCounter += ticks;
        // The counter must exceed the limit; a press of either button in the mask ends the logo
        // early.
        if (g_boot.bootCounter > BOOT_SCREEN_TICKS || (ctrlButtonsPressed(0) & BOOT_LOGO_SKIP)) {
            g_boot.bootCounter = 0;
            g_boot.bootState = 6;
        }
        break;
    default:
        if (g_boot.bootState < 6) break;
        // Counts calls, not elapsed ticks, so a long frame cannot jump over the exact match. The
        // count then runs on past it, and the level change is requested once.
        if (++g_boot.bootCounter == BOOT_LEAVE_TICKS) leaveForTheMenus();
        break;
    }
}

void bootDraw() {
    if (currentCamera) viewSetCurrent(&currentCamera->viewport);
    viewApplyCurrent();
    const i32 depth = dlSetDepthMode(0);
    const i32 blend = dlSetBlendMode(1);
    const i32 writes = dlSetColourWriteMode(1);
    const Viewport* v = g_viewCurrent;
    dlSetTexture(-1);
    dlDrawRectF(static_cast<f32>(v->x0), static_cast<f32>(v->y0), static_cast<f32>(v->x1 + 1),
                static_cast<f32>(v->y1 + 1), 0x7f);
    const f32 sw = static_cast<f32>(dlScreenWidth()), sh = static_cast<f32>(dlScreenHeight());
    if (g_boot.bootState == 3) {
        f32 w, h;
        frontendSpriteSize(FRONTEND_SPRITE_LOGO, &w, &h);
        // Sizes are laid out for a 512-wide screen, so a width of 1024 doubles the logo.
        w *= sw / 512.0f;
        h *= sh / 512.0f;
        const f32 x = (sw - w) * 0.5f, y = (sh - h) * 0.5f;
        // 30 + 360 + 30 is BOOT_SCREEN_TICKS, so the fade-out ends as the state times out.
        guiDrawSpriteRect(x, y, x + w, y + h, FRONTEND_SPRITE_LOGO, 0x7f7f7f00u | static_cast<u32>(bootFadeAlpha(30, 360)));
    } else if (g_boot.bootState == 2) {
        // On a 448-line screen the notice is 480 high, and its last 32 lines fall below the edge.
        const f32 w = sw * 492.0f / 512.0f, h = sh * 480.0f / 448.0f;
        const f32 x = (sw - w) * 0.5f;
        guiDrawSpriteRect(x, 0.0f, x + w, h, bootNoticeSprite(winLanguage), 0x5f5f5f80u);
    } else {
        dlSetBlendMode(1);
        guiDrawLoadingOverlay(1.0f);
    }
    dlSetColourWriteMode(writes);
    dlSetBlendMode(blend);
    dlSetDepthMode(depth);
}
