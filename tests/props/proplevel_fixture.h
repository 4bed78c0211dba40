// Props on a model fixture: the game set up as level 10 with an empty type registry and prop
// array, both put back afterwards; the frame and level clocks are put back too.
#pragma once
#include "model/obinstance_fixture.h"

#include "core/time.h"
#include "game/game.h"
#include "props/prop.h"

class PropLevelFixture : public ObInstanceFixture {
protected:
    void SetUp() override {
        ObInstanceFixture::SetUp();
        savedLevel_ = g_gameSetupCurrent.level;
        g_gameSetupCurrent.level = 10;
        savedTicks_ = gameTicks;
        savedTicksF_ = gameTicksF;
        savedLevelTicks_ = gameLevelTicks;
        propRegistryClear();
        propReset();
    }
    void TearDown() override {
        g_gameSetupCurrent.level = savedLevel_;
        gameTicks = savedTicks_;
        gameTicksF = savedTicksF_;
        gameLevelTicks = savedLevelTicks_;
        propRegistryClear();
        ObInstanceFixture::TearDown();
    }

private:
    i32 savedLevel_ = 0;
    i32 savedTicks_ = 0;
    f32 savedTicksF_ = 0.0f;
    u32 savedLevelTicks_ = 0;
};
