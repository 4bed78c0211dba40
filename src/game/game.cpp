#include "game/game.h"

GameSetup g_gameSetupCurrent;
GameSetup g_gameSetupPending;
i32 g_gameLevelChange;
i32 g_gameRestart;
i32 g_gameRunningLevel = 103;
