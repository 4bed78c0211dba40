// What the character core asks of the in-game interface beyond the notices.
#pragma once
#include "core/types.h"
#include "hud/hudinventory.h"

i32 hudPointNearPlayer(const f32* position);  // inside the box around the current player
