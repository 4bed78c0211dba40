// Music.
#pragma once
#include "core/types.h"

void musicPause();   // loading hold on, music stream paused
void musicResume();  // loading hold off, music stream resumed
void musicFadeTo(i32 fader, f32 target, f32 ratePerTick);

void musicInit();           // start-up
void musicReset();
void musicRestartAfter();
void musicUpdate();
void musicPlayNow(i32 slot);
void musicPreloadLevelTable(i32 level);  // the level's rows of the music tables
