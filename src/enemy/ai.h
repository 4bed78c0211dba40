// Enemy AI: its level hooks.
#pragma once
#include "core/types.h"

void aiLevelReset();
void aiRestartAfter();
void aiUpdate();
void aiTick();
void aiStoryStart();  // the story-mode characters after placement
