// What the room draw asks of a held weapon's object before drawing it.
#pragma once
#include "core/types.h"

struct PropRecord;

void gunPropDrawHook(PropRecord* weaponProp, i32 pass);
