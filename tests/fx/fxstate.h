// The game words the effect objects read (players, game mode, frame ticks): set for one
// test with a fresh pool, and put back with the pool released after it.
#pragma once
#include "core/time.h"
#include "fx/fxobj.h"
#include "game/game.h"

struct FxGameState {
    void enter() {
        players_ = g_gameRunningPlayers;
        mode_ = g_gameSetupCurrent.gameMode;
        ticksF_ = gameTicksF;
        ticks_ = gameTicks;
        g_gameRunningPlayers = 1;
        g_gameSetupCurrent.gameMode = 2;
        fxObjResetAfter();
    }
    void leave() {
        fxObjLevelEnd();
        g_gameRunningPlayers = players_;
        g_gameSetupCurrent.gameMode = mode_;
        gameTicksF = ticksF_;
        gameTicks = ticks_;
    }
    // One update of `ticks` frame ticks.
    static void update(i32 ticks = 1) {
        gameTicks = ticks;
        gameTicksF = static_cast<f32>(ticks);
        fxObjUpdateAll();
    }

    i32 players_ = 0, mode_ = 0, ticks_ = 0;
    f32 ticksF_ = 0;
};
