// A level's worth of character records without level geometry: body 0 on a two-part model,
// a few pads in a line, story mode with one player slot, and AI characters spawned into the
// slots after it. The messages a character's own handler hears are recorded.
#pragma once
#include "model/obinstance_fixture.h"

#include "character/chr.h"
#include "character/chrrecord.h"
#include "core/time.h"
#include "datakit/pad.h"
#include "enemy/ai.h"
#include "enemy/aichr.h"
#include "enemy/aicore.h"
#include "game/game.h"
#include "lv/lvdesc.h"
#include "props/prop.h"
#include "world/pad.h"

#include <vector>

inline u64 curWord(const ChrRecord* c) { return aiWord(c->behaviour); }
inline u64 pendWord(const ChrRecord* c) { return aiWord(c->pendingBehaviour); }

struct AiHeard {
    i32 code;
    u64 behaviour;  // the word current while the message was heard
};

class AiTest : public ObInstanceFixture {
protected:
    GameSetup savedSetup_{};
    i32 savedRunning_ = 0, savedTicks_ = 0;
    f32 savedTicksF_ = 0.0f;

    static std::vector<AiHeard>& heard() {
        static std::vector<AiHeard> h;
        return h;
    }
    // What the own handler answers, by code (0 for codes not listed).
    static std::vector<std::pair<i32, i32>>& answers() {
        static std::vector<std::pair<i32, i32>> a;
        return a;
    }
    static i32 recordingHandler(PropRecord* object, u32 code, void*, i32) {
        heard().push_back({static_cast<i32>(code), aiWord(chrRecordOf(object)->behaviour)});
        for (const auto& [c, a] : answers())
            if (c == static_cast<i32>(code)) return a;
        return 0;
    }
    static i32 countHeard(i32 code) {
        i32 n = 0;
        for (const AiHeard& h : heard()) n += h.code == code;
        return n;
    }

    void SetUp() override {
        ObInstanceFixture::SetUp();
        savedSetup_ = g_gameSetupCurrent;
        savedRunning_ = g_gameRunningLevel;
        savedTicks_ = gameTicks;
        savedTicksF_ = gameTicksF;
        heard().clear();
        answers().clear();
        propRegistryClear();
        propReset();
        g_gameState = GAME_STATE_LOADING;
        g_gameSetupCurrent.level = 10;
        g_gameSetupCurrent.playerCount = 1;
        g_gameSetupCurrent.gameMode = 2;
        g_gameSetupCurrent.skill = 1;
        g_gameSetupCurrent.flags = 0;
        chrAllocRecords();
        PropDef* d = propGetDef(0);
        d->type = PROP_TYPE_CHR;
        d->model = makeModel(2);
        d->model->scale = 1.0f;
        d->animation = 0;
        d->modelName = nullptr;
        loadPads();
        aiLevelReset();
        setTicks(1);
    }
    void TearDown() override {
        chrActiveClear();
        chrLevelEnd();
        propRegistryClear();
        padLoadImage(nullptr, 0, 0);
        aiLevelReset();
        g_gameState = 0;
        g_gameSetupCurrent = savedSetup_;
        g_gameRunningLevel = savedRunning_;
        gameTicks = savedTicks_;
        gameTicksF = savedTicksF_;
        lvDescriptorInvalidate();
        ObInstanceFixture::TearDown();
    }

    static void setTicks(i32 t) {
        gameTicks = t;
        gameTicksF = static_cast<f32>(t);
    }

    // Pads 1001..1004 along x at 0, 4, 8, 12 (z 0), linked in a line; zoned: 1001, 1002 in
    // zone 0 and 1003, 1004 in zone 1, else all in zone 0.
    void loadPads(bool zoned = false) {
        datakit::PadFileDesc f;
        for (int i = 0; i < 4; ++i) {
            datakit::PadDesc p;
            p.id = 1001 + i, p.x = 4.0f * static_cast<float>(i), p.y = 0, p.z = 0, p.angle = 0;
            if (zoned) p.zone = i / 2;
            p.flags = 1 | PAD_FLAG_INLIFT;  // no level geometry: kept without a room
            f.main.push_back(p);
        }
        f.links = {{0, 1001, 1002}, {0, 1002, 1003}, {0, 1003, 1004}};
        const std::vector<uint8_t> image = datakit::writePadFile(f);
        ASSERT_EQ(padLoadImage(image.data(), static_cast<i32>(image.size()), 10), 1);
        padBuildLevel();
    }

    // An AI character at a place, in a behaviour, on the active list, counted as an AI slot.
    ChrRecord* spawn(i32 slot, f32 x, f32 z, i32 behaviour, bool recording = true) {
        PropRecord* o = chrSpawn(0, 0, slot, x, 0.0f, z, 0.0f, -1, 1, 0, 0);
        ChrRecord* chr = chrRecordOf(o);
        if (!chr) return nullptr;
        chrSetAiSide(chr);
        const AiBehaviourMask m = aiMask(behaviour);
        chr->behaviour[0] = chr->pendingBehaviour[0] = m.lo;
        chr->behaviour[1] = chr->pendingBehaviour[1] = m.hi;
        if (recording) chr->msgHandler = recordingHandler;
        aiActiveAdd(chr);
        if (slot - g_gameSetupCurrent.playerCount + 1 > aiSlotCount())
            aiSetSlotCount(slot - g_gameSetupCurrent.playerCount + 1);
        return chr;
    }
};
