// The in-game interface's screen mode of the current player, as the first-person gun asks.
#pragma once
#include "core/types.h"

i32 hudGetScreenMode();  // modes 5, 7 and 11 hide the first-person gun
void hudSetScreenModeForTests(i32 mode);
