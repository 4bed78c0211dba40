// Shared fixture of the character tests: a story game on level 10 with the records allocated,
// human models and a few kit-made pads (two zones joined by a door link).
#pragma once
#include "model/obinstance_fixture.h"

#include "character/chr.h"
#include "character/chrrecord.h"
#include "core/lang.h"
#include "core/rand.h"
#include "core/time.h"
#include "character/chrpassage.h"
#include "character/chrmove.h"
#include "player/player.h"
#include "datakit/leveldata.h"
#include "datakit/pad.h"
#include "enemy/aichr.h"
#include "character/damage.h"
#include "game/game.h"
#include "lv/lvdesc.h"
#include "lv/lvplace.h"
#include "model/ob.h"
#include "props/prop.h"
#include "world/pad.h"
#include "world/padblock.h"

#include <cfloat>
#include <cstring>

constexpr i32 DEF_HUMAN = 0, DEF_LOD1 = 1, DEF_LOD2 = 2;

class ChrSpawnTest : public ObInstanceFixture {
protected:
    GameSetup savedSetup_{};
    i32 savedRunning_ = 0;
    f32 savedHeight0_ = 0.0f, savedHeight60_ = 0.0f;

    void SetUp() override {
        ObInstanceFixture::SetUp();
        savedSetup_ = g_gameSetupCurrent;
        savedRunning_ = g_gameRunningLevel;
        savedHeight0_ = g_chrBodies[0].height;
        savedHeight60_ = g_chrBodies[60].height;
        propRegistryClear();
        propReset();
        g_gameState = GAME_STATE_LOADING;
        g_gameSetupCurrent.level = 10;
        g_gameSetupCurrent.playerCount = 1;
        g_gameSetupCurrent.gameMode = 2;
        g_gameSetupCurrent.skill = 1;
        g_gameSetupCurrent.flags = 0;
        g_gameSetupCurrent.word19 = 0;
        chrAllocRecords();
        model(DEF_HUMAN, 0, 1.0f);
        model(DEF_LOD1, 0, 1.0f);
        model(DEF_LOD2, 0, 1.0f);
        loadPads();
        aiGuardPostsClear();
    }
    void TearDown() override {
        chrActiveClear();
        chrLevelEnd();
        propRegistryClear();
        padLoadImage(nullptr, 0, 0);
        g_gameState = 0;
        g_gameSetupCurrent = savedSetup_;
        g_gameRunningLevel = savedRunning_;
        lvDescriptorInvalidate();
        g_chrBodies[0].height = savedHeight0_;
        g_chrBodies[60].height = savedHeight60_;
        ObInstanceFixture::TearDown();
    }

    // A character model of a skeleton kind with a scale and header flags.
    void model(i32 def, u16 kind, f32 scale, u32 flags = 0) {
        PropDef* d = propGetDef(def);
        d->type = PROP_TYPE_CHR;
        d->model = makeModel(2, flags);
        d->model->scale = scale;
        d->animation = kind;
        d->modelName = nullptr;
    }

    void loadPads() {
        datakit::PadFileDesc f;
        datakit::PadDesc a;
        a.id = 1001, a.x = 3, a.y = 0, a.z = 5, a.angle = 90;
        a.flags = 1 | PAD_FLAG_INLIFT;  // no level geometry: kept without a room
        datakit::PadDesc b = a;
        b.id = 1002, b.x = 8, b.angle = 180;
        f.main = {a, b};
        datakit::PadDesc s = a;
        s.id = 9001, s.zone = 1001, s.x = -4, s.y = 2, s.z = 1, s.angle = 45;
        s.flags = 1 | PAD_FLAG_SECOND | PAD_FLAG_INLIFT;
        f.second = {s};
        datakit::PadDesc c = a;
        c.id = 1003, c.x = 13, c.zone = 1;
        f.main.push_back(c);
        datakit::PadDesc lone = a;
        lone.id = 1004, lone.x = 3, lone.z = 9;  // in zone 0, but no link reaches it
        f.main.push_back(lone);
        f.links = {{0x40, 1001, 1002}, {0x4, 1002, 1003}};
        const std::vector<uint8_t> image = datakit::writePadFile(f);
        ASSERT_EQ(padLoadImage(image.data(), static_cast<i32>(image.size()), 10), 1);
        padBuildLevel();
        g_pads.second[0].flags = 1 | PAD_FLAG_SECOND;  // no level geometry gives it a room
    }

    static ChrRecord* rec(PropRecord* o) { return chrRecordOf(o); }
    // A level whose descriptor is part of the program.
    LevelDescriptor* fixedLevel() {
        g_gameSetupCurrent.level = g_gameRunningLevel = FIXED_LEVEL;
        return lvGetDescriptor(FIXED_LEVEL);
    }
    static constexpr i32 FIXED_LEVEL = 66;
};

