#include "cutscene/cutscene.h"

#include "game/game.h"

namespace {
i32 s_ended;
}  // namespace

void cutsceneResetAfter() { s_ended = 0; }
void cutsceneRestartAfter() { s_ended = 0; }

// No cutscene information is loaded yet, so a cutscene has nothing to play: outside the
// front end (where the menu cutscene loops for ever) it ends at its first update and hands
// control back to the game flow.
void cutsceneUpdate() {
    if (s_ended || !(g_gameSetupCurrent.flags & GAMESETUP_FLAG_CUTSCENE) || g_gameRunningLevel == LEVEL_MENUS) return;
    s_ended = 1;
    gameEndCutscene();
}

void cutsceneSetState(i32) {}
void cutsceneTick() {}
void cutsceneLevelEnd() {}
void cutsceneDrawPaint() {}
void cutsceneDrawModels() {}
void cutsceneDrawOverlay() {}
void cutsceneDrawSubtitles() {}
void cutsceneDrawCaption() {}
void cutsceneDrawScript() {}

// Stand-in until cutscene information loads: no cutscene pak is opened.
void cutscenePakOpen() {}
