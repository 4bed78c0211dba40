// Weather: its level hooks and passes.
#pragma once
#include "core/types.h"

void weatherPreload();
void weatherResetAfter();
void weatherRestartAfter();
void weatherUpdate();
void weatherTick();
void weatherDraw();
void weatherDrawLate();
void weatherLevelEnd();
void weatherCameraReset();
void weatherPreloadLevel();
void weatherSetupList(i32 count, void* list);  // the descriptor's weather list
