// Game memory handed out afresh for a benchmark's level. What an earlier benchmark left pointing
// into that memory goes first: its background level (the room look-ups of whatever the new
// level spawns would walk its rooms and room tree), its object definitions (their models) and
// the objects' geometry pool (its blocks would be handed out over the new level's data), and
// the paks it left open in level memory (a file look-up would walk their tables), the model
// instance pool and the frame arenas an earlier set-up carved from level and local memory (a
// new instance or a frame allocation would write over whatever the new level keeps there):
// the paks are closed, the pool is taken afresh, the arenas go back to their static buffers.
#pragma once
#include "bg/bg.h"
#include "core/mem.h"
#include "core/packfile.h"
#include "model/ob.h"
#include "props/prop.h"

inline void benchFreshGameMemory() {
    bgLevelEnd();
    propDefsClear();
    propGeomPoolDrop();
    for (i32 i = 0; i < packfileGetSlotCount(); ++i) packfileCloseSlot(i);
    packfileInit();
    memInit(memGameBuffer(), MEM_BUFFER_SIZE);
    memReset();
    obLevelReset2();
    memdbReset(0);
    memsbReset(0);
}
