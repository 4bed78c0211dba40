// In-game menus and the information device.
#pragma once
#include "core/types.h"

extern i32 g_ingamemenuPauseFlag;  // holds play while set; gameRetryLevel clears it

void ingamemenuOpenPda();  // opens the information device from play
void ingamemenuOpenPause();
void ingamemenuReset();
void ingamemenuRestartAfter();
void ingamemenuButtons();  // menu buttons of controller 0
void ingamemenuUpdate();
void ingamemenuInput();
void ingamemenuClose();
u32 ingamemenuIsOpen();
u32 ingamemenuIsBlocking();  // a screen that blocks the pause button is shown
u32 ingamemenuForcesPda();   // the level forces the information device
u32 ingamemenuBarsPda();     // the menu bars the information device
u32 gamePromptIsOpen();      // the run-time question is shown
void ingamemenuDrawLayer1();
void ingamemenuDrawLayer2();
// The level-end screens that the game state machine opens.
void ingamemenuShowGameOver();
void ingamemenuEndLevel();
void ingamemenuEndLevelFromMenu();
