// The script commands that arm a character from the level's weapon set.
#pragma once
#include "core/types.h"

struct lvVm;

// Command 363 (chr, index [0], rounds [10]): the character gets the weapon set's gun at index
// with that many rounds in reserve, not chosen; nothing for an index outside the set.
void vmChrGiveSetGun(lvVm* vm);
// Command 370 (chr, index, count): the character's rounds of the set gun's ammunition become
// count: in its clip first (at most a clip) when that gun is the one in its hand, the rest in
// reserve, whose earlier rounds are dropped. Nothing for a gun without ammunition.
void vmChrSetSetGunAmmo(lvVm* vm);
// Command 366 (chr, index): 1 when the character owns the weapon set's gun at index, else 0
// (and 0 for an index outside the set).
void vmChrHasSetGun(lvVm* vm);
void vmWeaponCommandsInstall();
