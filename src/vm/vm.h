// The script machine: what other modules ask of it.
#pragma once
#include "core/types.h"

u32 vmIsCutsceneRunning();  // non-zero while a script cutscene is in progress

void vmMake();              // the script machine's start hook, empty in this program
void vmResetAfter();
void vmLevelRestart();
void vmUpdate();
void vmDrawOverlay();
u32 vmCutsceneSkipping();   // 1 while a script cutscene runs and is being skipped
// The real tick (realTicks) at which the skip's current run of catch-up ticks began; it moves
// on each time the skip icon turns.
i32 vmCutsceneSkipTick();
// No script machine runs yet. Until one does, the frame loop's tests and benchmarks pose a
// script cutscene that is being skipped: it began `age` real ticks before the clock's reading
// at each query, and ends after `ticks` more updates of the module (0: it is not running).
void vmStandInPoseSkip(i32 age, i32 ticks);
u32 vmIsBlockingCutscene();  // 1 while a script cutscene with its blocking flag runs
