#include "boss/sched.h"

#include "game/game.h"

// The start sequence ends by clearing the level-change flag.
void cpuMainInit() { g_gameLevelChange = 0; }
void cpuMainEnd() {}
