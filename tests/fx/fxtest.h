// Shared fixture of the effect-object tests: a row of kit-made rooms (portals every 10
// along x), one player camera, the dynamic heap and a fresh effect-object pool.
#pragma once
#include "bg/bgtest.h"

#include "core/mem.h"
#include "fx/fxstate.h"

class FxFixture : public BgFixture {
protected:
    void SetUp() override {
        BgFixture::SetUp();
        sineTableInit();
        load(level());
        memDynamicReset();
        state_.enter();
    }
    void TearDown() override {
        state_.leave();
        BgFixture::TearDown();
    }
    virtual datakit::BgLevelDesc level() { return bgTestRowLevel(4); }

    // One update of `ticks` frame ticks.
    static void update(i32 ticks = 1) { FxGameState::update(ticks); }
    // Players and game mode, then the restart that sets the detail factor.
    static void players(i32 n, i32 mode = 2) {
        g_gameRunningPlayers = n;
        g_gameSetupCurrent.gameMode = mode;
        fxObjRestartAfter();
    }

    FxGameState state_;
};
