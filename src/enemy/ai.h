// Enemy AI: its level hooks.
#pragma once
#include "core/types.h"

void aiLevelReset();
void aiRestartAfter();
void aiUpdate();
void aiTick();

struct PropRecord;

// The level's 64-bit story flag word, shared by scripts and the per-level code.
u32 aiGlobalFlagTest(u32 bit);  // 0 or 1; 0 for a bit outside 0..63
void aiGlobalFlagSet(u32 bit);  // no effect for a bit outside 0..63
void aiGlobalFlagClear(u32 bit);
void aiScriptClearActions(PropRecord* chr);  // stops a scripted character's action
void aiStoryStart();  // the story-mode characters after placement
