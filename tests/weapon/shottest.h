// Shared fixture of the projectile tests: the effect-object fixture's row of kit-made rooms
// (room 1 at floor 0, rooms 2..4 at floor 1, portals at x = 10, 20, 30), a fresh projectile
// pool, and the game words the projectiles read put back afterwards.
#pragma once
#include "fx/fxtest.h"

#include "character/chrrecord.h"
#include "enemy/eventpostwatch.h"
#include "game/game.h"
#include "props/prop.h"
#include "weapon/shot.h"

#include <vector>

struct ShotEvent {
    Vector3 position;
    u32 kind;
    f32 radius, seconds;
};

class ShotFixture : public FxFixture {
protected:
    void SetUp() override {
        FxFixture::SetUp();
        savedFrameTicks_ = gameTicks;
        shotLevelReset();
        events().clear();
        eventPostSetWatchForTests([](const Vector3* p, u32 kind, f32 r, f32 s) {
            events().push_back({*p, kind, r, s});
        });
        setTicks(1);
    }
    void TearDown() override {
        eventPostSetWatchForTests(nullptr);
        for (i32 t = 0; t < SHOT_TYPES; ++t) shotSetUpdateForTests(t, nullptr);
        shotPool = nullptr;
        gameTicks = savedFrameTicks_;
        FxFixture::TearDown();
    }
    static void setTicks(i32 ticks) {
        gameTicks = ticks;
        gameTicksF = static_cast<f32>(ticks);
    }
    static std::vector<ShotEvent>& events() {
        static std::vector<ShotEvent> e;
        return e;
    }
    // The slots of a class's chain from its front to its back.
    static std::vector<i32> chain(i32 c) {
        std::vector<i32> out;
        for (i32 s = shotChainFront[c]; s >= 0 && out.size() < 80; s = shotPool[s].chainNext) out.push_back(s);
        return out;
    }
    i32 savedFrameTicks_ = 0;
};

// The level's character records with n character objects in the first slots, one player
// among them; the game state and player count put back by leave().
struct ShotChrs {
    bool enter(PropRecord* props, i32 n) {
        savedState_ = g_gameState;
        savedPlayers_ = g_gameSetupCurrent.playerCount;
        g_gameState = 1;
        g_gameSetupCurrent.playerCount = 1;
        chrAllocRecords();
        ChrRecord* chrs = chrRecords();
        if (!chrs) return false;
        for (i32 i = 0; i < n; ++i) {
            props[i] = PropRecord{};
            props[i].type = 8;
            props[i].ext = &chrs[i];
            chrs[i].obj = &props[i];
            chrs[i].slot = i;
        }
        return true;
    }
    void leave() {
        g_gameState = savedState_;
        g_gameSetupCurrent.playerCount = savedPlayers_;
    }
    i32 savedState_ = 0, savedPlayers_ = 0;
};
