#include "hud/ingamemenu.h"

#include "game/game.h"

i32 g_ingamemenuPauseFlag;

void ingamemenuOpenPda() {}
void ingamemenuOpenPause() {}
void ingamemenuReset() {}
void ingamemenuRestartAfter() {}
void ingamemenuButtons() {}
void ingamemenuUpdate() {}
void ingamemenuInput() {}
void ingamemenuClose() {}
u32 ingamemenuIsOpen() { return 0; }
u32 ingamemenuIsBlocking() { return 0; }
u32 ingamemenuForcesPda() { return 0; }
u32 ingamemenuBarsPda() { return 0; }
u32 gamePromptIsOpen() { return 0; }
void ingamemenuDrawLayer1() {}
void ingamemenuDrawLayer2() {}

// No menu screen can be shown yet, so each level-end screen takes the choice its player
// would be offered first: the game-over screen restarts the level after storing the
// result, the end of a level goes on (no profile needs saving).
void ingamemenuShowGameOver() {
    gameStoreLevelResult();
    ingamemenuClose();
    gameRetryLevel(0);
}

void ingamemenuEndLevel() { gameQuitLevel(); }

void ingamemenuEndLevelFromMenu() {
    g_gameSetupCurrent.result |= GAME_RESULT_NO_PROGRESS;
    gameStoreLevelResult();
    ingamemenuClose();
    gameQuitLevel();
}
