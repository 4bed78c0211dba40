// In-game menus: the in-game GUI (pause screen, game over and its confirmations) on a root
// widget of its own, the play-side entry points that open it and the information device, the
// level-end calls of the game state machine, and the confirm actions of the pause screens.
#pragma once
#include "core/types.h"

struct Widget;

extern i32 g_ingamemenuPauseFlag;  // holds play while set; nothing sets it; gameRetryLevel clears it

constexpr i32 INGAME_MENU_CLOSED = 0, INGAME_MENU_OPENING = 1, INGAME_MENU_OPEN = 2, INGAME_MENU_CLOSING = 4;

// ---- The in-game GUI -----------------------------------------------------------------------
void ingamemenuReset();         // every level reset and restart, after the level's other resets
void ingamemenuRestartAfter();  // the same work at a restart
void ingamemenuOpen();
void ingamemenuClose();         // from opening or open: closing; otherwise nothing
void ingamemenuCloseFromScreen();  // the front-end screens' resume and back
void ingamemenuCloseAtLevelEnd();
u32 ingamemenuIsOpen();         // the menu state is not closed
u32 ingamemenuIsBlocking();     // the GUI is shown
i32 ingamemenuState();          // INGAME_MENU_*
f32 ingamemenuFadeTimer();      // seconds since the last state change
f32 ingamemenuFadeFraction();   // 1 bars away .. 0 bars fully in
Widget* ingamemenuGetRoot();
u32 ingamemenuViewVisible();    // always 1
void ingamemenuUpdate();        // per frame, the active player
void ingamemenuTakeInput();     // per frame after the update: the GUI takes the controller
void ingamemenuDraw();          // the menu pass of each player view
void ingamemenuDrawLayer2();    // an empty hook of the menu pass
void ingamemenuPreload();
void ingamemenuLateTick();
void ingamemenuButtons();       // the pause buttons are read by lvPauseButton: nothing here
u32 ingamemenuForcesPda();      // 0: no level forces the information device
u32 ingamemenuBarsPda();        // 0: START always reaches the information device
// ---- Openers ---------------------------------------------------------------------------------
void ingamemenuShowPause();     // front-end row 21, unless the run-time question is open
void ingamemenuShowGameOver();
void ingamemenuEndLevel();
void ingamemenuEndLevelFromMenu();
void ingamemenuOpenPda();
// ---- Confirm actions of the pause screens ----------------------------------------------------
void ingamemenuQuitLevel();
void ingamemenuRestartLevel();
void ingamemenuRetryFromCheckpoint();
void ingamemenuExitProgram();   // ends the program with exit code 0

// The screens of the in-game table: 0 confirm restart, 1 confirm quit, 2 confirm restart from
// the checkpoint, 4 game over (rows 3 and 5 are never opened).
struct ScreenClass;
extern const ScreenClass ingameScreenTable[6];

// ---- Message menus and the run-time question --------------------------------------------------
u32 gamePromptIsOpen();         // the run-time question is the open message menu
i32 ingamemenuGetAnswer();      // 1 the first answer, 0 the second
