// The top-level module: the game's main and module start-up, the command-line finder, the
// scratch blocks, the developer option reader, and the frame loop with its update and draw
// order.
#pragma once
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

// ---- Scratch blocks -------------------------------------------------------------------------
constexpr i32 BOSS_SCRATCH_BLOCKS = 5;
constexpr u32 BOSS_SCRATCH_BLOCK_SIZE = 4096;
void* bossScratchAlloc(i32 blocks);   // a run of contiguous blocks, or null
void bossScratchFree(void* p);        // null is ignored
u8* bossScratchArea();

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
