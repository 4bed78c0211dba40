#include "core/scratch.h"

namespace {

alignas(16) u8 s_scratch[BOSS_SCRATCH_BLOCKS * BOSS_SCRATCH_BLOCK_SIZE];
u32 s_scratchUsed;                     // bit n: block n taken
u32 s_scratchRun[BOSS_SCRATCH_BLOCKS];  // per start block: the mask of the run taken there

}  // namespace

void* bossScratchAlloc(i32 blocks) {
    // A request for no blocks gets nothing: recording it would overwrite the run of block 0.
    if (blocks <= 0 || blocks > BOSS_SCRATCH_BLOCKS) return nullptr;
    const u32 wanted = (1u << blocks) - 1;
    for (i32 s = 0; s <= BOSS_SCRATCH_BLOCKS - blocks; ++s) {
        const u32 run = wanted << s;
        if (s_scratchUsed & run) continue;
        s_scratchUsed |= run;
        s_scratchRun[s] = run;
        return s_scratch + static_cast<u32>(s) * BOSS_SCRATCH_BLOCK_SIZE;
    }
    return nullptr;
}

void bossScratchFree(void* p) {
    if (!p) return;
    const u8* b = static_cast<const u8*>(p);
    if (b < s_scratch || b >= s_scratch + sizeof s_scratch) return;
    const u32 block = static_cast<u32>(b - s_scratch) / BOSS_SCRATCH_BLOCK_SIZE;
    s_scratchUsed &= ~s_scratchRun[block];
    s_scratchRun[block] = 0;
}

u8* bossScratchArea() { return s_scratch; }
