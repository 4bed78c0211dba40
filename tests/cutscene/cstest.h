// Shared by the cutscene tests: flow row 0 played on level 60 the way -gameflow sets it up,
// with one game tick a frame, and a null device for the overlay's draws.
#pragma once
#include "core/time.h"
#include "cutscene/cutscene.h"
#include "game/game.h"
#include "platform/device_helper.h"
#include "platform/win32_em.h"

#include <filesystem>
#include <string>

// A null device made as the game makes it: in the source tree's data folder (its effect
// files), then back in the test's own folder.
inline void csTestCreateDevice() {
    const std::filesystem::path here = std::filesystem::current_path();
    std::filesystem::current_path(std::string(ORVANE_SOURCE_DIR) + "/data");
    winTestCreateDevice();
    std::filesystem::current_path(here);
    emReset();
}

// Flow row 0 on level 60, the story level 60, in game-flow mode; the clock at `clock`.
inline void csTestEnterRowZero(i32 clock) {
    g_gameRunningLevel = 60;
    g_gameSetupCurrent.level = g_gameSetupCurrent.storyLevel = 60;
    g_gameSetupCurrent.flowRow = 0;
    g_gameSetupCurrent.flags |= GAMESETUP_FLAG_CUTSCENE;
    g_gameSetupPending = g_gameSetupCurrent;
    gameTicks = 1;
    gameTicksF = 1.0f;
    realTicks = clock;
}

// The level end, and the clocks and level of before.
inline void csTestLeave() {
    cutsceneLevelEnd();
    cutsceneOverlayClear();
    g_gameRunningLevel = 0;
    gameTicks = 0;
    gameTicksF = 0.0f;
}
