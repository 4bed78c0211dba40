#include "game/gameticks.h"

// Advanced once per tick by the game state machine and cleared at every level start.
u32 gameLevelTicks = 0;
