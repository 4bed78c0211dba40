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
        // The handlers the process's start-up registered, for the flow tests that run after.
        for (i32 row = 0; row < PROP_TYPE_ROWS - 1; ++row)
            for (i32 slot = 0; slot < PROP_TYPE_SLOTS; ++slot)
                savedHandlers_[row][slot] = propGetHandler(1u << row, static_cast<u32>(slot));
        for (i32 k = 0; k < 3; ++k) savedHooks_[k] = propGetModuleHook(k);
        propRegistryClear();
        propReset();
    }
    void TearDown() override {
        g_gameSetupCurrent.level = savedLevel_;
        gameTicks = savedTicks_;
        gameTicksF = savedTicksF_;
        gameLevelTicks = savedLevelTicks_;
        propRegistryClear();
        for (i32 row = 0; row < PROP_TYPE_ROWS - 1; ++row)
            for (i32 slot = 0; slot < PROP_TYPE_SLOTS; ++slot)
                if (savedHandlers_[row][slot]) propRegisterHandler(1u << row, static_cast<u32>(slot), savedHandlers_[row][slot]);
        for (i32 k = 0; k < 3; ++k) propSetModuleHook(k, savedHooks_[k]);
        ObInstanceFixture::TearDown();
    }

private:
    i32 savedLevel_ = 0;
    i32 savedTicks_ = 0;
    f32 savedTicksF_ = 0.0f;
    u32 savedLevelTicks_ = 0;
    PropTypeHandlerFn savedHandlers_[PROP_TYPE_ROWS][PROP_TYPE_SLOTS] = {};
    PropModuleHookFn savedHooks_[3] = {};
};
