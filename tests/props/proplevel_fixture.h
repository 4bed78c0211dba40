// Props on a model fixture: the game set up as level 10 with an empty type registry and prop
// array, both put back afterwards.
#pragma once
#include "model/obinstance_fixture.h"

#include "game/game.h"
#include "props/prop.h"

class PropLevelFixture : public ObInstanceFixture {
protected:
    void SetUp() override {
        ObInstanceFixture::SetUp();
        savedLevel_ = g_gameSetupCurrent.level;
        g_gameSetupCurrent.level = 10;
        propRegistryClear();
        propReset();
    }
    void TearDown() override {
        g_gameSetupCurrent.level = savedLevel_;
        propRegistryClear();
        ObInstanceFixture::TearDown();
    }

private:
    i32 savedLevel_ = 0;
};
