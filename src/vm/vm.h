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
// 1 when the real clock has gone back below the time of the last loading-icon step of the
// skip or is more than 30 ticks past it.
u32 vmSkipIconStepDue();
u32 vmIsBlockingCutscene();  // 1 while a script cutscene with its blocking flag runs
