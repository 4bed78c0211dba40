// The scratch blocks: five 4 KB blocks lent for the length of one call (polygon tests, model
// creation, tree builds). They keep the boss's names: the game has always called them so.
#pragma once
#include "core/types.h"

constexpr i32 BOSS_SCRATCH_BLOCKS = 5;
constexpr u32 BOSS_SCRATCH_BLOCK_SIZE = 4096;
void* bossScratchAlloc(i32 blocks);   // a run of contiguous blocks, or null
void bossScratchFree(void* p);        // null is ignored
u8* bossScratchArea();
