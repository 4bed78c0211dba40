// What the character core asks of the in-game interface beyond the notices.
#pragma once
#include "core/types.h"

void ingamemenuSelectWeapon(i32 weapon);
i32 hudPointNearPlayer(const f32* position);  // inside the box around the current player
