// Shared fixture of the projectile tests: the effect-object fixture's row of kit-made rooms
// (room 1 at floor 0, rooms 2..4 at floor 1, portals at x = 10, 20, 30), a fresh projectile
// pool, and the game words the projectiles read put back afterwards.
#pragma once
#include "fx/fxtest.h"

#include "enemy/eventpostwatch.h"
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
