// The boot sequence (level 103).
#pragma once
#include "core/types.h"

// Until the front-end menus exist the boot sequence leads into the sample level: a story
// level with a level-table row and no descriptor, played against a short time limit.
constexpr i32 BOOT_SAMPLE_LEVEL = 10;
constexpr i32 BOOT_SAMPLE_TIME_LIMIT = 2 * 60;  // ticks
constexpr i32 BOOT_LEAVE_TICKS = 10;

extern i32 g_bootCounter;

void loadingReset();  // level reset of level 103
void bootTick();
void bootDraw();
