// A story level in game memory with one character definition (row 0, a two-part model) for
// the benchmarks that spawn characters.
#pragma once
#include "character/chrrecord.h"
#include "core/mem.h"
#include "game/game.h"
#include "model/obinstance.h"
#include "props/prop.h"

#include <cstring>

// withProps: the object core reset as well, before the definition is set.
inline void benchChrDefinitionLevel(bool withProps = false) {
    memInit(memGameBuffer(), MEM_BUFFER_SIZE);
    memReset();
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
