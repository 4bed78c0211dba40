// The top-level module: the game's main and module start-up, the command-line finder, the
// scratch blocks, the developer option reader, and the frame loop with its update and draw
// order.
#pragma once
#include "core/scratch.h"
#include "core/types.h"

struct GameSetup;

// ---- Start-up -----------------------------------------------------------------------------
// The game's main, called once by the Win32 entry after the device and input exist.
int bossMain(int argc, char** argv);
void bossMakeAll();                   // every module's one-time start, in the fixed order
void bossSetupFromCommandLine(int argc, char** argv);
extern GameSetup g_bossSetup;         // the main's copy

// The arguments of bossMain (entries from index 1).
void bossSetArgs(int argc, char** argv);
// Index 1..count-1 of the first argument equal to text, or 0; the index found is remembered.
i32 bossFindArg(const char* text);
i32 bossArgHasValue();                // an argument follows the found one and does not begin with '-'
const char* bossNextArg();            // that argument, moving the remembered index onto it; or null

void bossNullHook(i32 value);         // empty on this platform

// ---- Developer options ---------------------------------------------------------------------
// Reads "game.ini" (or the file given) into the main's setup; the normal start-up never
// calls it.
void bossReadOptions(const char* fileName);
extern i32 g_bossNetworkServer;
extern i32 g_bossClientCount;
extern i32 g_bossRecordDemo;
extern i32 g_bossInvisible;
extern i32 g_bossInvincible;
extern i32 g_bossPauseWithTri;
extern i32 g_bossMoveWhenPaused;
extern i32 g_bossCollisions;

// ---- Frame loop -----------------------------------------------------------------------------
extern u32 g_bossTickCount;
void bossFrame();       // one tick, then draw; more ticks while a cutscene is skipped
void bossTick();
void bossUpdateDraw();
void bossCheckSkip();
u32 bossIsFastForwarding();  // 1 while a skipped script cutscene is run through with extra ticks
void bossSetFastForwardForTest(u32 on);  // tests: the catch-up state without a cutscene
u32 bossIsExtraTick();
void bossClearSkip();

// ---- Calls of the Win32 layer ------------------------------------------------------------------
// The window layer reaches the game through these and the frame calls above.
void bossScreenResized(i32 width, i32 height);  // the cameras follow a new screen size
void bossActivated();    // the application is the active one again: the music goes on
void bossDeactivated();  // it no longer is: a level being played opens the PDA; the music pauses
