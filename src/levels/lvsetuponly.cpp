// Levels 73, 74 and 69: a handful of descriptor fields and nothing else, so they run on the
// common services alone (no callbacks, hooks, objectives or commands).
#include "levels/levels.h"

#include "lv/lvdesc.h"

namespace {

constexpr f32 NO_VALUE = -1.0f;
u32 floatBits(f32 f) { return __builtin_bit_cast(u32, f); }

LvSpawnPair s_pairs[9] = {
    {7, floatBits(NO_VALUE)}, {2, floatBits(NO_VALUE)}, {8, floatBits(NO_VALUE)},
    {3, floatBits(NO_VALUE)}, {4, floatBits(NO_VALUE)}, {5, floatBits(NO_VALUE)},
    {11, floatBits(NO_VALUE)}, {0, floatBits(NO_VALUE)}, {1, floatBits(NO_VALUE)},
};

// Level 73's one start point: placement filter, pad id, kind bits (2: a player's start); the
// last word takes the pad's index when the level is placed.
LvSpawnPadRow s_lv73Start[1] = {{{0x380, 1001, 2, 0, 0, 0}}};

constexpr u32 ALL_FOOTSTEP_SURFACES = 0xFFF;

LevelDescriptor* fill(i32 weaponSet, i32 powerRow) {
    LevelDescriptor* d = lvSharedDescriptor();
    d->weaponSet = weaponSet;
    d->spawnTypes = &g_lvSetupOnlySpawnTypes;
    d->chapter = powerRow;
    d->footstepSet = ALL_FOOTSTEP_SURFACES;
    return d;
}

}  // namespace

LvSpawnTypeList g_lvSetupOnlySpawnTypes = {6, 17, 6, 95, 9, s_pairs};

u32 lv73Setup() {
    LevelDescriptor* d = fill(6, 12);
    d->spawnPadRows = s_lv73Start;
    d->spawnPadCount = 1;
    return 0;
}

u32 lv74Setup() {
    fill(7, 19)->dataFile = LV74_DATA_FILE;
    return 0;
}

u32 lv69Setup() {
    fill(4, 19)->dataFile = LV69_DATA_FILE;
    return 0;
}
