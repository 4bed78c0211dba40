// Benchmark set-up shared by the props' benchmarks: a fresh level-10 memory and prop registry,
// and 54 characters on a 3-unit grid, listed as active.
#pragma once
#include "bg/bg.h"
#include "character/chrrecord.h"
#include "core/mem.h"
#include "game/game.h"
#include "model/obinstance.h"
#include "props/prop.h"

#include <cstring>

inline void benchPropLevelBegin() {
    bgLevelEnd();  // no rooms of a level an earlier benchmark left
    memInit(memGameBuffer(), MEM_BUFFER_SIZE);
    memReset();
    g_gameSetupCurrent.level = 10;
    obInstancesInit();
    propRegistryClear();
    propReset();
}

// weapon: the held-weapon row each character holds (0 none).
inline void benchPlaceChrGrid(ChrRecord (&chrs)[54], i32 weapon) {
    chrActiveClear();
    for (i32 i = 0; i < 54; ++i) {
        const f32 at[3] = {static_cast<f32>(i % 9) * 3.0f, 0.0f, static_cast<f32>(i / 9) * 3.0f};
        PropRecord* c = propCreateOfType(PROP_TYPE_CHR, 2, at, nullptr, nullptr, 0, 0);
        std::memset(&chrs[i], 0, sizeof chrs[i]);
        chrs[i].obj = c;
        chrs[i].slot = i;
        chrs[i].weapon = weapon;
        c->ext = &chrs[i];
        aiActiveAdd(&chrs[i]);
    }
}
