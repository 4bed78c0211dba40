// Game memory handed out afresh for a benchmark's level. What an earlier benchmark left pointing
// into that memory goes first: its background level (the room look-ups of whatever the new
// level spawns would walk its rooms and room tree), its object definitions (their models) and
// the objects' geometry pool (its blocks would be handed out over the new level's data).
#pragma once
#include "bg/bg.h"
#include "core/mem.h"
#include "props/prop.h"

inline void benchFreshGameMemory() {
    bgLevelEnd();
    propDefsClear();
    propGeomPoolDrop();
    memInit(memGameBuffer(), MEM_BUFFER_SIZE);
    memReset();
}
