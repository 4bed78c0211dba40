// The sound core: what other modules ask of it.
#pragma once
#include "core/types.h"

void soundPauseAll();   // sets the pause bit and pauses the voices that do not play through pauses
void soundResumeAll();  // clears the pause bit and resumes what soundPauseAll paused

typedef i32 SoundHandle;  // a serial with flag bits; negative: no voice

void soundInit();          // start-up
void soundLevelReset();
void soundLevelRestart();
void soundPreload();       // registers the level's sounds with the preload list
void soundTick();
void soundLevelEnd();
SoundHandle soundPlay(i32 id);
void soundForgetId(i32 number);  // marks a sound of the definition table for loading
