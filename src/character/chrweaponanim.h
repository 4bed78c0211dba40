// The animation of the weapon a character holds, which scripts play on it.
#pragma once
#include "core/types.h"

struct PropRecord;

i32 chrHeldWeaponAnim(const PropRecord* chr);  // -1 when the held weapon has none
