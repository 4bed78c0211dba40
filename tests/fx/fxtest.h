// Shared fixture of the effect-object tests: a row of kit-made rooms (portals every 10
// along x), one player camera, the dynamic heap and a fresh effect-object pool.
#pragma once
#include "bg/bgtest.h"

#include "core/mem.h"
#include "core/time.h"
#include "fx/fxobj.h"
#include "game/game.h"

class FxFixture : public BgFixture {
protected:
    void SetUp() override {
        BgFixture::SetUp();
        sineTableInit();
        load(level());
        memDynamicReset();
        savedPlayers_ = g_gameRunningPlayers;
        savedMode_ = g_gameSetupCurrent.gameMode;
        savedTicks_ = gameTicksF;
        savedTicksI_ = gameTicks;
        g_gameRunningPlayers = 1;
        g_gameSetupCurrent.gameMode = 2;
        fxObjResetAfter();
    }
    void TearDown() override {
        fxObjLevelEnd();
        g_gameRunningPlayers = savedPlayers_;
        g_gameSetupCurrent.gameMode = savedMode_;
        gameTicksF = savedTicks_;
        gameTicks = savedTicksI_;
        BgFixture::TearDown();
    }
    virtual datakit::BgLevelDesc level() { return bgTestRowLevel(4); }

    // One update of `ticks` frame ticks.
    static void update(i32 ticks = 1) {
        gameTicks = ticks;
        gameTicksF = static_cast<f32>(ticks);
        fxObjUpdateAll();
    }
    // Players and game mode, then the restart that sets the detail factor.
    static void players(i32 n, i32 mode = 2) {
        g_gameRunningPlayers = n;
        g_gameSetupCurrent.gameMode = mode;
        fxObjRestartAfter();
    }

    i32 savedPlayers_ = 0, savedMode_ = 0, savedTicksI_ = 0;
    f32 savedTicks_ = 0;
};
