// A level for the flare tests: not the boot sequence, its ring made, no depth source.
#pragma once
#include "game/game.h"
#include "platform/win32_flare.h"

struct FlareTestLevel {
    i32 savedLevel = g_gameSetupCurrent.level;
    void enter() {
        g_gameSetupCurrent.level = 1;
        flarePreload();
        flareLevelReset();
        flareSetDepthSource(nullptr, nullptr);
    }
    void leave() {
        flareSetDepthSource(nullptr, nullptr);
        flareLevelEnd();
        g_gameSetupCurrent.level = savedLevel;
    }
};
