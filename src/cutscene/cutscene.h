// Cutscene playback: the level hooks, the update and the draw passes.
#pragma once
#include "core/types.h"

void cutsceneResetAfter();
void cutsceneRestartAfter();
void cutsceneUpdate();
void cutsceneTick();
void cutsceneLevelEnd();
void cutsceneSetState(i32 state);  // 1 ending (a skip), 2 ended
void cutsceneDrawPaint();
void cutsceneDrawModels();
void cutsceneDrawOverlay();
void cutsceneDrawSubtitles();
void cutsceneDrawCaption();
void cutsceneDrawScript();

// Opens the pak of the level's cutscene (from the animation loader's level hook).
void cutscenePakOpen();
