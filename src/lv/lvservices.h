// Level services kept by the game flow: the level tick list, level variables, level
// actions, tags, objective states, the calls that end a level, and the pause button.
#pragma once
#include "core/types.h"

constexpr i32 LV_TICK_SLOTS = 25;
constexpr i32 LV_OBJECTIVES = 10;

typedef void (*LvTickFn)();

struct LevelTickList {
    LvTickFn slots[LV_TICK_SLOTS];  // null: free
    i32 count;                      // the running count
};
extern LevelTickList g_lvTicks;

i32 lvTickAdd(LvTickFn fn);     // 0 when already listed
i32 lvTickRemove(LvTickFn fn);  // 1 when found
i32 lvTickHas(LvTickFn fn);
void lvTickRun();
void lvTickClear();


void lvVarsReset();
void lvVarsRestart();
void lvTagClear();

extern u32 g_lvObjectives[LV_OBJECTIVES];

void lvLevelComplete();
void lvLevelFailed();
i32 lvLevelReportsComplete();  // the level's own completion test (per-level code)
i32 lvLevelRunning();   // 1 while neither the completed nor the failed bit is set
i32 lvCanPause();
void lvPauseButton();   // per tick for the active player

void lvRestartCameras(i32 mode);
void lvResetPlayerMarks();
void lvDrawPlayerMarks();
