#include "game/gameticks.h"

// Nothing advances it until the game flow's state machine runs.
u32 gameLevelTicks = 0;
