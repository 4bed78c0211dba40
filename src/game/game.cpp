/*
 * Carries the game from one level to the next. A request such as gameDeferedReset fills
 * g_gameSetupPending and raises a countdown, restart or change word; gameReset and gameRestart
 * then copy the pending setup over g_gameSetupCurrent, which the running level reads and may
 * adjust. A lasting change therefore has to reach the pending copy too. A checkpoint restore begun
 * in gameRestart supplies the sections read in gameLevelStart and is closed by gameResetAfter,
 * which also picks the level's first game state.
 */
#include "game/game.h"

#include "camera/camera.h"

#include "anim/anim.h"
#include "core/ctrl.h"
#include "core/mem.h"
#include "core/packfile.h"
#include "core/rand.h"
#include "core/time.h"
#include "frontend/frontend.h"
#include "game/gameticks.h"
#include "game/save.h"
#include "game/stats.h"
#include "hud/hud.h"
#include "hud/ingamemenu.h"
#include "lv/lv.h"
#include "lv/lvdesc.h"
#include "lv/lvservices.h"
#include "platform/win32_log.h"
#include "sound/hwmusic.h"
#include "sound/music.h"

#include <cstdio>
#include <cstring>

GameSetup g_gameSetupCurrent;
GameSetup g_gameSetupPending;
i32 g_gameLevelChange;
i32 g_gameRestart;
i32 g_gameRunningLevel = LEVEL_BOOT;
i32 g_gameRunningPlayers = 1;
i32 g_gameState;
f32 g_gameStateTimer;
i32 g_gamePlayMode;
i32 g_gameCountdown;
i32 g_gameRetryFromCheckpoint;
i32 g_gamePendingEnd;
i32 g_gameLevelWord;
f32 g_gamePlayTime;
i32 g_gamePlayTimeWhole;
i32 g_gameCutsceneSkips;
u32 g_gameUnlockAll;

namespace {

i32 s_realStep;  // the real-time step word, cleared at every level start
constexpr u32 SAVE_SECTION_LEVEL = 10;       // the level's own checkpoint section
constexpr u32 SAVE_SECTION_OBJECTIVES = 18;

// Plays back the demo of the pending setup. False (logged) when its file is missing or is no
// demo that can be played: the level then starts as an ordinary game.
bool gameStartDemo() {
    packfileOpenDemoPaks();
    char name[64];
    // The name is built first because the setup stored in the demo later replaces the pending one,
    // demoNumber included.
    std::snprintf(name, sizeof name, CTRL_DEMO_FILE_FORMAT, static_cast<int>(g_gameSetupPending.demoNumber));
    i32 size = 0;
    u8* data = packfileGetSize(name) > 0 ? static_cast<u8*>(packfileLoad(name, MEM_LEVEL, &size)) : nullptr;
    if (!data || size <= 0 || !ctrlDemoCheck(data, static_cast<u32>(size))) {
        logPrintf("gameReset: demo \"%s\" cannot be played\n", name);
        return false;
    }
    u32 count = 0;
    std::memcpy(&count, data, sizeof count);
    ctrlDemoStart(CTRL_DEMO_PLAYBACK, count, data, static_cast<u32>(size));
    std::memcpy(&g_gameSetupPending, data, sizeof(GameSetup));
    // The recorded setup may carry cutscene or intro flags; clearing them makes gameReset choose
    // PLAYMODE_NORMAL for the demo.
    g_gameSetupPending.flags &= ~(GAMESETUP_FLAG_CUTSCENE | GAMESETUP_FLAG_INTRO);
    g_gameSetupPending.flags |= GAMESETUP_FLAG_DEMO;
    g_gameSetupCurrent = g_gameSetupPending;
    packfileOpenLevelPaks();
    statsBindStatsForPlayers(g_gameSetupCurrent.playerCount);
    return true;
}

// Runs once, on the first level tick after the start.
void gameLevelFirstTick() {
    if (const LevelDescriptor* d = lvGetDescriptor(g_gameRunningLevel))
        if (d->firstTickHook) d->firstTickHook(saveCanRestore(1));
    // The hook removes itself, so firstTickHook runs once for each time gameLevelStart adds it.
    lvTickRemove(gameLevelFirstTick);
}

void gameEmptyHook() {}

}  // namespace

// Zeroes the whole setup, then sets what must differ from zero. flowRow and storyLevel take -1 for
// none, because 0 is a real flow row and gameEndCutscene treats a storyLevel of 0 or more as a
// level to chain to.
void gameSetupDefaults(GameSetup* setup) {
    std::memset(setup, 0, sizeof *setup);
    setup->playerCount = 2;
    setup->playerCount2 = 1;
    setup->level = LEVEL_MENUS;
    setup->gameMode = 2;
    setup->skill = 1;
    setup->startPoint = -1;
    setup->flowRow = -1;
    setup->storyLevel = -1;
}

void gameSetState(i32 state) {
    // Setting the state it already has leaves the timer running; only a real change restarts it.
    if (state != g_gameState) g_gameStateTimer = 0.0f;
    g_gameState = state;
}

i32 gameGetState() { return g_gameState; }

void gameDeferedReset(const GameSetup* setup) {
    g_gameSetupPending = *setup;
    // From or to the boot level there is no countdown: the change word is raised at once and the
    // state stays as it is.
    if (setup->level == LEVEL_BOOT || g_gameRunningLevel == LEVEL_BOOT) {
        g_gameLevelChange = GAME_LEVEL_CHANGE;
        return;
    }
    g_gameCountdown = GAME_COUNTDOWN_TICKS;
    gameSetState(GAME_STATE_COUNTDOWN);
    // After a closing cutscene played in place the next game is a restart and the animation state
    // is kept; otherwise it is a full change and that state is reset.
    if (g_gamePlayMode == PLAYMODE_CLOSING) {
        g_gameRestart = 1;
    } else {
        g_gameRestart = 0;
        animLevelStateReset();
    }
    hwmusicEnd();
}

void gameReset() {
    bool demo = false;
    if (g_gameSetupPending.flags & GAMESETUP_FLAG_DEMO) {
        demo = gameStartDemo();
        // The flag goes before the copy below, so gameRestart treats the level as an ordinary game
        // and draws its placement.
        if (!demo) g_gameSetupPending.flags &= ~GAMESETUP_FLAG_DEMO;
    }
    if (!demo) {
        g_gameSetupCurrent = g_gameSetupPending;
        ctrlDemoStart(0, 0, nullptr, 0);
    }
    g_gamePlayMode = (g_gameSetupPending.flags & GAMESETUP_FLAG_CUTSCENE) ? PLAYMODE_CUTSCENE : PLAYMODE_NORMAL;
    g_gameLevelWord = -1;
    gameRestart();
    gameEmptyHook();
    // Cleared only after gameRestart, which reads it to decide whether to begin a restore.
    g_gameRetryFromCheckpoint = 0;
}

void gameRestart() {
    g_gamePlayTime = 0.0f;
    g_gamePlayTimeWhole = 0;
    g_saveRestartWords[0] = g_saveRestartWords[1] = 0;
    s_realStep = 0;
    gameSetState(GAME_STATE_LOADING);
    gameLevelTicks = 0;
    // A plain restart skips gameReset, so the copy is made here as well. The adjustments below
    // touch the current setup and leave the pending one as requested.
    g_gameSetupCurrent = g_gameSetupPending;
    GameSetup& s = g_gameSetupCurrent;
    if (s.level == LEVEL_MENUS) {
        s.flags |= GAMESETUP_FLAG_CUTSCENE;
        g_gamePlayMode = PLAYMODE_CUTSCENE;
        s.flowRow = GAMEFLOW_MENUS_ROW;
    }
    if (s.level == LEVEL_MENUS || s.level == LEVEL_SPECIAL2 || s.level == LEVEL_CREDITS) {
        s.playerCount = 1;
        s.playerCount2 = 1;
        s.botCount = 0;
        s.gameMode = 0;
    }
    g_gameRunningLevel = s.level;
    g_gameRunningPlayers = s.playerCount;
    // An old result is dropped unless marked as carried; gameResetAfter uses a carried one to
    // start the level as already ended.
    if (!(s.result & GAME_RESULT_CARRIED)) s.result = 0;
    // Team ids come from menus and demo files: only the eight known teams count.
    std::memset(s.teamPresence, 0, sizeof s.teamPresence);
    const i32 teams = s.teamCount < 0 ? 0 : (s.teamCount > GAMESETUP_MAX_SLOTS ? GAMESETUP_MAX_SLOTS : s.teamCount);
    for (i32 i = 0; i < teams; ++i) {
        const u8 t = s.team[i];
        // Ids count from 1: team 3 sets teamPresence[2], while 0 is skipped.
        if (t >= 1 && t <= GAMESETUP_MAX_TEAMS) s.teamPresence[t - 1] = 1;
    }
    // A demo takes placement 0 and draws no random number here.
    s.placement = (s.flags & GAMESETUP_FLAG_DEMO) ? 0 : static_cast<i32>(randNext() % 3);
    const bool story = s.level != LEVEL_MENUS && s.level != LEVEL_BOOT && s.level != LEVEL_CREDITS;
    if (story && !(s.flags & GAMESETUP_FLAG_CUTSCENE) && g_gameRetryFromCheckpoint) saveBeginRestore();
}

void gameResetAfter() {
    const GameSetup& s = g_gameSetupCurrent;
    if (g_gameRunningLevel > 100) gameSetState(GAME_STATE_FRONTEND);
    else if (s.flags & GAMESETUP_FLAG_CUTSCENE) gameSetState(GAME_STATE_PLAYING);
    else gameSetState((s.result & GAME_RESULT_CARRIED) ? GAME_STATE_ENDED : GAME_STATE_PLAYING);
    if (s.flags & GAMESETUP_FLAG_INTRO) gameStartIntroCameras();
    gameEmptyHook();
    saveEndRestore();
    memReport();
}

void gameLevelStart() {
    // The tick list and objectives are emptied before the start hook, so what the hook sets up
    // survives. Restored sections come after it and replace its fresh values.
    lvTickClear();
    std::memset(g_lvObjectives, 0, sizeof g_lvObjectives);
    const LevelDescriptor* d = lvGetDescriptor(g_gameRunningLevel);
    if (d && d->objectives) {
        const i32 n = d->objectiveCount < LV_OBJECTIVES ? d->objectiveCount : LV_OBJECTIVES;
        for (i32 i = 0; i < n; ++i) g_lvObjectives[i] = d->objectives[i].state;
    }
    if (d && d->start) d->start();
    // The level's checkpoint section brings back its flags, variables, tick list and music.
    if (saveHasCheckpoint()) {
        hudSetFade(1.0f);
        saveRestoreSection(SAVE_SECTION_LEVEL);
    }
    if (!saveMusicRestored()) musicPlayNow(0);
    // Added after the level section, whose restore brings back a saved tick list.
    lvTickAdd(gameLevelFirstTick);
    saveRestoreSection(SAVE_SECTION_OBJECTIVES);
}

void gameLevelEnd() {
    gameSetState(GAME_STATE_LOADING);
    lvEnd();
    // The pending end is tested after lvEnd, so a value set while the level closes still counts.
    if (g_gamePendingEnd == 1) gameSetState(GAME_STATE_BUILD);
    g_gamePendingEnd = 0;
}

void gameStartIntroCameras() {
    const LevelDescriptor* d = lvGetDescriptor(g_gameRunningLevel);
    // Without intro cameras the intro ends at once, which clears its flag.
    if (!d || !d->introCameras || d->introCameraCount <= 0) gameEndIntro();
    else camStartIntro(static_cast<CameraSetup*>(d->introCameras.get()), d->introCameraCount);
}

void gameEndIntro() {
    g_gameSetupCurrent.flags &= ~GAMESETUP_FLAG_INTRO;
    // Left in the pending setup, the flag would return with the copy in gameRestart and a retry
    // would replay the intro.
    g_gameSetupPending.flags &= ~GAMESETUP_FLAG_INTRO;
    camEndIntro();
}

void gameRetryLevel(i32 fromCheckpoint) {
    g_ingamemenuPauseFlag = 0;
    timeSetPause(0);
    // Asked before saveDiscard below; a checkpoint that cannot be restored turns the retry into a
    // start from the beginning.
    const i32 checkpoint = fromCheckpoint && saveCanRestore(1) ? 1 : 0;
    g_gameRestart = 1;
    // From a cutscene (mode 0) the retry reloads like a new level; modes 1 to 3 become
    // PLAYMODE_NORMAL.
    g_gamePlayMode = g_gamePlayMode != 0 ? PLAYMODE_NORMAL : PLAYMODE_RELOAD;
    gameSetState(GAME_STATE_BUILD);
    g_gameRetryFromCheckpoint = checkpoint;
    if (!checkpoint) saveDiscard();
}

void gameQuitLevel() {
    g_gamePendingEnd = 0;
    g_gameRestart = 0;
    gameSetState(GAME_STATE_BUILD);
}

void gameEndCutscene() {
    GameSetup& p = g_gameSetupPending;
    p.flags &= ~GAMESETUP_FLAG_CUTSCENE;
    gameEmptyHook();
    if (g_gameCutsceneSkips > 0) --g_gameCutsceneSkips;
    gameMarkCutsceneSeen(p.flowRow);
    frontendResetFromGame();
    if (p.result & GAME_RESULT_CARRIED) {
        gameSetState(GAME_STATE_ENDED);
        return;
    }
    // With storyLevel 66 on level 60 a new game is queued for 66. With -1, or the same level, the
    // present level is retried with its intro.
    if (p.storyLevel >= 0 && p.storyLevel != p.level) {
        GameSetup s;
        gameSetupDefaults(&s);
        s.skill = g_gameSetupCurrent.skill;
        s.level = p.storyLevel;
        if (s.level >= 82) s.gameMode = 0;
        for (i32 i = 0; i < s.playerCount && i < GAMESETUP_MAX_SLOTS; ++i)
            s.charType[i] = static_cast<u8>(gameCharTypeFor(i, s.level));
        gameDeferedReset(&s);
        hwmusicEnd();
        g_gameCountdown = GAME_COUNTDOWN_TICKS;
        gameSetState(GAME_STATE_COUNTDOWN);
        return;
    }
    p.flags |= GAMESETUP_FLAG_INTRO;
    gameRetryLevel(g_gameRestart && g_gameRetryFromCheckpoint ? 1 : 0);
}

i32 gameIsPlayLevel() {
    if (g_gameSetupCurrent.flags & GAMESETUP_FLAG_CUTSCENE) return 0;
    return (g_gameRunningLevel < LEVEL_MENUS || g_gameRunningLevel > LEVEL_CREDITS) ? 1 : 0;
}

// The slot is ignored, so all players get the level's default type, or 6 when the level names
// none.
i32 gameCharTypeFor(i32, i32 level) {
    const LevelDescriptor* d = lvGetDescriptor(level);
    return d && d->spawnTypes ? d->spawnTypes->defaultType : 6;
}

void gameStoreLevelResult() { statsStoreLevelResult(g_gameRunningLevel, g_gameSetupCurrent.result); }

void gameStoreProgress() {
    const GameSetup& s = g_gameSetupCurrent;
    if (s.flags & GAMESETUP_FLAG_DEMO) return;
    statsComputeDerived();
    const bool completed = (s.result & GAME_RESULT_COMPLETED) != 0;
    if (completed) frontendProgressHook(0x10000);
    // Progress needs game mode 2, a completed result, no GAMESETUP_FLAG_IFACE_A and a level other
    // than LEVEL_SPECIAL.
    if (s.gameMode != 2 || (s.flags & GAMESETUP_FLAG_IFACE_A) || !completed || g_gameRunningLevel == LEVEL_SPECIAL) return;
    const i32 players = g_gameRunningPlayers;
    const bool all = g_gameUnlockAll || g_gameRunningLevel == 81;
    const i32 row = gameProgressRowIndex(g_gameRunningLevel);
    for (i32 i = 0; i < players; ++i) {
        // Finishing level 66 marks row 2 for each player; level 81 or unlock-all marks rows 0 to
        // 17. A level outside the table gives row 18 and marks nothing, though its result is still
        // stored.
        if (all) {
            for (i32 r = 0; r < GAME_PROGRESS_ROWS; ++r) statsMarkProgress(static_cast<u32>(i), r);
        } else if (row < GAME_PROGRESS_ROWS) {
            statsMarkProgress(static_cast<u32>(i), row);
        }
    }
    gameStoreLevelResult();
}
