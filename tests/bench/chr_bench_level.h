// A story level in game memory with one character definition (row 0, a two-part model) for
// the benchmarks that spawn characters.
#pragma once
#include "bench/bench_memory.h"
#include "character/chrrecord.h"
#include "core/mem.h"
#include "game/game.h"
#include "model/obinstance.h"
#include "props/prop.h"
#include "world/pad.h"

#include <cstring>

// withProps: the object core reset as well, before the definition is set.
inline void benchChrDefinitionLevel(bool withProps = false) {
    benchFreshGameMemory();
    g_gameState = GAME_STATE_LOADING;
    g_gameSetupCurrent.level = 10;
    g_gameSetupCurrent.playerCount = 1;
    g_gameSetupCurrent.gameMode = 2;
    memdbReset(3);
    memsbReset(3);
    obInstancesInit();
    propRegistryClear();
    propDefsClear();
    if (withProps) propReset();
    const u32 bytes = 2 * MODEL_PART_SIZE + sizeof(ModelHeader);
    u8* block = static_cast<u8*>(memAlloc(bytes, MEM_LEVEL));
    std::memset(block, 0, bytes);
    auto* h = reinterpret_cast<ModelHeader*>(block + 2 * MODEL_PART_SIZE);
    h->partCount = 2;
    PropDef* d = propGetDef(0);
    d->type = PROP_TYPE_CHR;
    d->model = h;
    d->animation = 21;
}

// The level's main pads: 54 of them on a grid of 9 to a row, `spacing` apart, in zone 0.
inline void benchChrPads(PadRecord (&pads)[CHR_RECORDS], f32 spacing) {
    for (i32 i = 0; i < CHR_RECORDS; ++i)
        pads[i] = {1000 + i, PAD_FLAG_ACTIVE, 0, 0, static_cast<f32>(i % 9) * spacing, 0.0f,
                   static_cast<f32>(i / 9) * spacing, 0.0f, 3};
    g_pads = {};
    g_pads.main = pads;
    g_pads.mainCount = CHR_RECORDS;
}
