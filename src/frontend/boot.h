// The boot sequence (level 103): the language, the two start-up movies, the notice and the
// logo screens, then the front-end menus (level 101).
#pragma once
#include "core/types.h"

constexpr i32 BOOT_SCREEN_TICKS = 420;     // the notice and the logo: at most 7 s each
constexpr i32 BOOT_LEAVE_TICKS = 10;       // ticks of the leaving state before the level change
constexpr u32 BOOT_LOGO_SKIP = 0x280;      // JOY_START | JOY_DOWN2
// The loading bar of the coming load of the menus: x, height above the viewport's bottom, size.
constexpr i32 BOOT_BAR_X = 60;
constexpr i32 BOOT_BAR_ABOVE_BOTTOM = 50;
constexpr i32 BOOT_BAR_WIDTH = 392;
constexpr i32 BOOT_BAR_HEIGHT = 8;

// States: 0 language not chosen, 1 movies, 2 notice, 3 logo, 6 and above leaving.
struct BootState {
    u32 bootState;
    i32 bootCounter;                       // ticks in the current state
};
extern BootState g_boot;

void loadingReset();                       // level reset of level 103
void bootPreload();
void bootTick();
void bootDraw();
// Alpha 0..127 of a fade-in over `fade` ticks, `hold` ticks at full and a fade-out over
// `fade` ticks, at the current bootCounter.
i32 bootFadeAlpha(i32 fade, i32 hold);
i32 bootNoticeSprite(i32 language);        // the notice screen's sprite row of a language
