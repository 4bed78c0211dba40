// The sound core: what other modules ask of it.
#pragma once
#include "core/types.h"

void soundPauseAll();   // sets the pause bit and pauses the voices that do not play through pauses
void soundResumeAll();  // clears the pause bit and resumes what soundPauseAll paused
