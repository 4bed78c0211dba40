// Level population: placing what the descriptor names, and the placement queries the
// characters, weapons and objects make during play.
#pragma once
#include "core/types.h"

struct PropRecord;
template <i32 N> struct LvWords;
typedef LvWords<22> LvPlacementRow;

struct GameClock;
extern GameClock g_lvClock;   // the level's time of day, from descriptor words 35 and 36
void lvPlaceLevel(i32 full);  // full = 1 when no checkpoint is being restored
PropRecord* lvPlaceObject(const LvPlacementRow* row, const f32* position, const f32* rotation, u32 fixedHandle);
void lvApplyPlacementFlags(PropRecord* object, u32 flags, i32 room);
// One row of the descriptor's door, type-512, switch, cupboard and type-0x1000000 rows made
// as the level set-up makes it, under the given handle (0 any); null when none is made. A
// door's flags word may be replaced (0 keeps the row's).
PropRecord* lvPlaceDoor(i32 row, u32 fixedHandle, u32 flagsOverride);
PropRecord* lvPlaceType512(i32 row, u32 fixedHandle);
PropRecord* lvPlaceSwitch(i32 row, u32 fixedHandle);
PropRecord* lvPlaceCupboard(i32 row, u32 fixedHandle);
PropRecord* lvPlaceType1000000(i32 row, u32 fixedHandle);

// ---- Weapons and ammunition --------------------------------------------------------------------
constexpr i32 LV_WEAPON_SET_MAX = 20;
constexpr i32 LV_WEAPON_SETS = 12;
constexpr i32 LV_AMMO_ROWS = 51;

struct WeaponSet {
    u32 first;
    i32 count;
    i32 weapons[LV_WEAPON_SET_MAX];
};
static_assert(sizeof(WeaponSet) == 88);

struct AmmoInfo {
    i32 amount;
    i32 second;
};

extern WeaponSet g_lvWeaponSets[LV_WEAPON_SETS];  // the per-level code fills its rows
const WeaponSet* lvGetWeaponSet();
i32 lvLevelHasWeapon(i32 weapon);
i32 lvMapWeaponIndex(i32 kind, i32 index);
const AmmoInfo* lvGetAmmoInfo(i32 weapon, i32 ammoRow);

// ---- Spawn types, spawn counts and motion rows --------------------------------------------------
void lvGetSpawnCharType(i32 index, i32* a, i32* b);
const void* lvGetSpawnPairs();
i32 lvGetSpawnPairCount();
i32 lvCountSpawnsOfType(i32 type);
i32 lvCountSpawnsOfKey(i32 key);
const u32* lvFindMotionRow(u32 key);

// ---- Spawn pads ---------------------------------------------------------------------------------
i32 lvResolveSpawnPad(i32 pad);
i32 lvPickSpawnPad(const PropRecord* chrProp, u32 mask);  // -1 when the level has no pad
i32 lvPickSpawnPadDefault(const PropRecord* chrProp);
i32 lvPickPadNearPlayer(u32 request);
