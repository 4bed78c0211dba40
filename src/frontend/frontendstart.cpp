// The ways out of the menus: a story level, a game-flow row's cutscene, the credits.
#include "frontend/frontend.h"

#include "frontend/widget.h"
#include "platform/win32_log.h"

namespace {

// Both setup helpers reduce the difficulty answer to 0 or 1, so any non-zero answer gives the same
// skill.
void setupDefaults(GameSetup* s) {
    gameSetupDefaults(s);
    s->skill = g_frontend.difficultyAnswer != 0 ? 1 : 0;
}

// Each player's character byte for the level, the last player first; then the level change.
void charactersAndGo(GameSetup* s) {
    // gameCharTypeFor is given s->level, so the level must be final before this runs. A
    // playerCount above GAMESETUP_MAX_SLOTS is tolerated: the extra players are passed over and
    // nothing is written past charType.
    for (i32 i = s->playerCount - 1; i >= 0; --i)
        if (i < GAMESETUP_MAX_SLOTS) s->charType[i] = static_cast<u8>(gameCharTypeFor(i, s->level));
    gameDeferedReset(s);
}

// A start whose level is not known (-1 without a row, or a row with no level) starts nothing.
bool refused(const GameSetup& s, const char* what, i32 level, i32 row) {
    if (s.level >= 0) return false;
    // One flag serves every caller, so only the first refusal is logged and later ones just return
    // true.
    static i32 s_logged;
    if (!s_logged) logPrintf("%s: level %d, row %d names no level to start\n", what, level, row);
    s_logged = 1;
    return true;
}

}  // namespace

// Only start choice 0 can lead through a cutscene. Any other choice turns the game flow off and
// goes straight to the level.
void frontendStartGame(i32 startChoice, i32 level) {
    GameSetup& s = g_frontend.setup;
    gameSetupDefaults(&s);
    if (startChoice == 0) gameFlowEnable();
    else gameFlowDisable();
    s.level = level;
    s.startPoint = startChoice;
    const i32 row = gameProgressFlowIndex(level);
    if (row != -1 && startChoice == 0) {
        // The row's own level is what gets loaded, while the requested level is kept in
        // storyLevel.
        s.flowRow = row;
        s.storyLevel = level;
        s.level = gameFlowLevel(row);
        s.flags |= GAMESETUP_FLAG_CUTSCENE;
    }
    s.skill = g_frontend.difficultyAnswer != 0 ? 1 : 0;
    if (refused(s, "frontendStartGame", level, row)) return;
    charactersAndGo(&s);
}

void frontendLoadLevelEx(i32 level, i32 row, i32 startPoint) {
    GameSetup& s = g_frontend.setup;
    setupDefaults(&s);
    // Level -2 asks for the first progression level. The row and startPoint arguments play no part
    // in this branch, except that the row appears in the log.
    if (level == -2) {
        gameFlowEnable();
        const i32 first = g_levelProgress[0].level;
        s.level = first;
        const i32 r = gameProgressFlowIndex(first);
        if (r != -1) {
            s.flowRow = r;
            s.storyLevel = first;
            s.level = gameFlowLevel(r);
            s.flags |= GAMESETUP_FLAG_CUTSCENE;
        }
    } else {
        // Without a row, one is looked up only for a real level at start point 0. Level 60 at
        // start 0 goes through its flow row if it has one; level 60 at start 2 loads directly.
        if (row == -1) {
            if (level == -1 || startPoint != 0) s.flowRow = -1;
            else row = gameProgressFlowIndex(level);
        }
        if (row != -1) {
            s.flowRow = row;
            s.level = gameFlowLevel(row);
            s.storyLevel = level == -1 ? LEVEL_MENUS : level;
            s.startPoint = startPoint;
            // This assignment replaces the default flags, where the -2 branch adds one flag to
            // them.
            s.flags = FRONTEND_FLAGS_CUTSCENE_ONLY;
        } else {
            s.startPoint = startPoint;
            s.level = level;
            s.storyLevel = level;
        }
    }
    if (refused(s, "frontendLoadLevelEx", level, row)) return;
    charactersAndGo(&s);
}

void frontendPlayCutsceneRow(i32 row) {
    GameSetup& s = g_frontend.setup;
    gameSetupDefaults(&s);
    gameFlowDisable();
    s.level = gameFlowLevel(row);
    if (refused(s, "frontendPlayCutsceneRow", s.level, row)) return;
    // Set after the refusal test, so a row with no level leaves the return flags as they were.
    g_frontend.returnFlags |= FRONTEND_RETURN_CUTSCENE;
    s.storyLevel = LEVEL_MENUS;
    s.flags = FRONTEND_FLAGS_CUTSCENE_ONLY;
    s.flowRow = row;
    s.startPoint = 0;
    charactersAndGo(&s);
}

void frontendStartCredits() {
    g_frontend.returnFlags |= FRONTEND_RETURN_CREDITS;
    GameSetup& s = g_frontend.setup;
    gameSetupDefaults(&s);
    s.level = LEVEL_CREDITS;
    // The reset is requested directly, so the character bytes stay as gameSetupDefaults left them.
    gameDeferedReset(&s);
}

void frontendRequestCredits() {
    g_frontend.timer = 0.0f;
    g_frontend.state = FRONTEND_CREDITS;
}

// Rows 0..44 of the game-flow table play a cutscene; the menus' own row 45 has no level.
void frontendRequestCutscene(Widget* w) {
    const WidgetItem* item = w ? widgetSelectedItem(w) : nullptr;
    if (!item || item->id < 0 || item->id >= GAMEFLOW_ROWS) return;
    // The item's id is itself the flow row, as cutsceneListBuild sets it.
    g_frontend.chosenCutsceneRow = item->id;
    g_frontend.timer = 0.0f;
    g_frontend.state = FRONTEND_CUTSCENE;
}
