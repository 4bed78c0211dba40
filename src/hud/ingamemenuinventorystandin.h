// The in-game inventory overlay's commands and the terminal's state, as the player's keys ask
// for them: 1 open the weapon list, 2 the power list, 4 close, 5-8 up, down, right, left,
// 9 the held repeat, 10 menu page 10. Until the overlay takes commands they do nothing.
#pragma once
#include "core/types.h"

void ingamemenuInventoryCommand(i32 command);
bool ingamemenuIsInventoryOpen();
bool termIsActive();
