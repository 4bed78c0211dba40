// The per-tick game state machine: play, the end of a level, and building the next game.
#include "game/game.h"

#include "core/ctrl.h"
#include "core/lang.h"
#include "core/preload.h"
#include "core/time.h"
#include "cutscene/cutscene.h"
#include "frontend/frontend.h"
#include "game/gameticks.h"
#include "hud/hud.h"
#include "hud/hudmenu.h"
#include "hud/ingamemenu.h"
#include "lv/lv.h"
#include "lv/lvdesc.h"
#include "lv/lvservices.h"
#include "player/player.h"
#include "sound/hwmusic.h"
#include "sound/music.h"
#include "sound/sound.h"

// While this is nonzero, gamePlayTick leaves the pending setup's time limit where it stands. The
// running setup's own timeLimit does not look at it and goes on counting.
i32 g_gameTimerHeld;

namespace {

// Six bits, 4 to 9, and any one of them leaves the credits. Both skip buttons below (bits 9 and 7)
// lie inside the mask.
constexpr u32 BUTTONS_LEAVE_CREDITS = 0x3F0;
constexpr u32 BUTTON_SKIP_A = 0x200;
constexpr u32 BUTTON_SKIP_B = 0x80;

constexpr i32 SOUND_TIME_UP = 2917;
constexpr i32 SOUND_MINUTE_LEFT = 2918;
constexpr i32 SOUND_COUNTDOWN = 2919;

constexpr i32 TEXT_MINUTE_LEFT = 98;
constexpr i32 TEXT_TEN_SECONDS = 99;
constexpr i32 TEXT_TIME_UP = 729;
constexpr i32 TEXT_MISSION_FAILED = 730;

constexpr i32 NOTICE_OBJECTIVE = 3;
constexpr i32 NOTICE_TITLE = 4;

bool cutsceneMode() { return (g_gameSetupCurrent.flags & GAMESETUP_FLAG_CUTSCENE) != 0; }

void noticeToEveryPlayer(i32 kind, i32 text) {
    for (i32 i = 0; i < g_gameRunningPlayers; ++i) hudAddNotice(i, kind, textGet(text), 0.0f);
}

bool skipPressed() {
    for (i32 i = 0; i < g_gameRunningPlayers; ++i)
        if (ctrlButtonsPressed(i) & (BUTTON_SKIP_A | BUTTON_SKIP_B)) return true;
    return frontendEscapePressed() != 0;
}

// A cutscene seen before may be skipped; the menus' row has no cutscene.
void cutsceneSkipTest() {
    const i32 row = g_gameSetupCurrent.flowRow;
    if (skipPressed() && row != GAMEFLOW_MENUS_ROW && g_gameCutsceneSkips == 0 && gameCutsceneSeen(row)) cutsceneSetState(1);
}

// frameStepF counts sixtieths of a second, so a step of 2 adds about 0.033. The whole-second copy
// is cut, not rounded: 59.9 gives 59.
void addPlayTime() {
    g_gamePlayTime += frameStepF / 60.0f;
    g_gamePlayTimeWhole = static_cast<i32>(g_gamePlayTime);
}

// The types depend on s->level, so the callers pick the level first and call this just before
// handing the setup over.
void fillCharTypes(GameSetup* s) {
    for (i32 i = 0; i < s->playerCount && i < GAMESETUP_MAX_SLOTS; ++i)
        s->charType[i] = static_cast<u8>(gameCharTypeFor(i, s->level));
}

// State 9: unless the running level restarts, the setup of the next game.
void gameBuildNext() {
    // On a restart nothing is queued here, but GAME_STATE_BUILD still goes on to the countdown and
    // the level change.
    if (g_gameRestart) return;
    const GameSetup& cur = g_gameSetupCurrent;
    const u32 r = cur.result;
    GameSetup s;
    gameSetupDefaults(&s);
    s.skill = cur.skill;
    // The menus are where the player lands unless a branch below picks another level.
    s.level = LEVEL_MENUS;
    if (gameFlowIsEnabled() && g_gameRunningLevel != LEVEL_CREDITS) {
        // After a completed level, storyLevel names what comes next. If it has a cutscene row,
        // that cutscene is built first and carries storyLevel along; without a row the level
        // itself is built. A negative storyLevel leaves the menus.
        if (!(r & GAME_RESULT_NO_PROGRESS) && (r & GAME_RESULT_COMPLETED)) {
            const i32 row = gameProgressFlowIndex(cur.storyLevel);
            if (row >= 0) {
                s.flags |= GAMESETUP_FLAG_CUTSCENE;
                s.flowRow = row;
                s.level = gameFlowLevel(row);
                s.storyLevel = cur.storyLevel;
                s.gameMode = 2;
            } else if (cur.storyLevel >= 0) {
                s.level = cur.storyLevel;
                s.gameMode = 2;
            }
        } else {
            // This undoes the PLAYMODE_CLOSING that gameQueueAltCutscene sets, once its cutscene
            // has ended with the failed result it took over.
            if ((r & (GAME_RESULT_FAILED | GAME_RESULT_NO_PROGRESS)) && cutsceneMode()) g_gamePlayMode = PLAYMODE_NORMAL;
            if (!(r & GAME_RESULT_NO_PROGRESS) && cur.storyLevel >= 0) {
                s.level = cur.storyLevel;
                s.gameMode = 2;
            }
        }
    } else if (r & (GAME_RESULT_COMPLETED | GAME_RESULT_FAILED)) {
        s.storyLevel = g_gameRunningLevel;
    }
    fillCharTypes(&s);
    // This has to follow the choice of level, because it overrides the mode 2 that the branches
    // above may have set.
    if (s.level >= 82) s.gameMode = 0;
    gameDeferedReset(&s);
}

}  // namespace

void gameStateUpdate() {
    g_gameStateTimer += frameStepF / 60.0f;
    // A negative gameTicks cast to u32 would wrap and turn the level clock back, so such ticks are
    // left out.
    if (gameTicks > 0) gameLevelTicks += static_cast<u32>(gameTicks);
    switch (g_gameState) {
    case GAME_STATE_FRONTEND:
        if (g_gameRunningLevel == LEVEL_CREDITS && (ctrlButtonsPressed(0) & BUTTONS_LEAVE_CREDITS)) {
            frontendResetFromGame();
            gameSetState(GAME_STATE_BUILD);
        }
        if (cutsceneMode()) cutsceneSkipTest();
        addPlayTime();
        break;
    case GAME_STATE_PLAYING:
        hudMenuUpdate();
        if (cutsceneMode()) {
            // The skip test reads the buttons, so it must come before the two ctrlClear calls,
            // which keep the player from acting during a cutscene. The intro below follows the
            // same order but adds no play time.
            cutsceneSkipTest();
            addPlayTime();
            ctrlClear(0);
            ctrlClear(1);
            break;
        }
        if (g_gameSetupCurrent.flags & GAMESETUP_FLAG_INTRO) {
            if (skipPressed()) gameEndIntro();
            ctrlClear(0);
            ctrlClear(1);
            break;
        }
        if (timeIsPaused()) break;
        addPlayTime();
        gamePlayTick();
        break;
    case GAME_STATE_ENDED:
        if (g_gameStateTimer < 3.0f) break;
        if (cutsceneMode()) {
            // A cutscene queued after a level starts with that level's result plus this mark. The
            // mark comes off both setups before the result is used to choose what follows.
            g_gameSetupCurrent.result &= ~GAME_RESULT_CARRIED;
            g_gameSetupPending.result &= ~GAME_RESULT_CARRIED;
        }
        // The first call needs a completed level and the second a failed one. When either has
        // queued a cutscene, the end-of-level menu must not open over it.
        if (gameQueueClosingCutscene() || gameQueueAltCutscene()) break;
        if (ingamemenuIsOpen()) break;
        if (g_gameSetupCurrent.result & GAME_RESULT_FAILED) ingamemenuShowGameOver();
        else if (g_gameSetupCurrent.result & GAME_RESULT_NO_PROGRESS) ingamemenuEndLevelFromMenu();
        else ingamemenuEndLevel();
        break;
    case GAME_STATE_FADING:
        if (g_gameStateTimer >= 0.5f) gameSetState(GAME_STATE_BUILD);
        break;
    case GAME_STATE_BUILD:
        gameBuildNext();
        hwmusicEnd();
        g_gameCountdown = GAME_COUNTDOWN_TICKS;
        gameSetState(GAME_STATE_COUNTDOWN);
        break;
    case GAME_STATE_COUNTDOWN:
        for (i32 i = 0; i < g_gameRunningPlayers; ++i) ctrlClear(i);
        // The decrement reaches zero on the step from 1 to 0 alone, and at 0 the first test stops
        // it, so a countdown asks for the level change once.
        if (g_gameCountdown > 0 && --g_gameCountdown == 0) g_gameLevelChange = GAME_LEVEL_CHANGE;
        break;
    default: break;  // 2: loading
    }
}

// Two limits can run here at once: the one in the running setup, which merely ends the level, and
// the one in the pending setup, which also marks it failed. Both count in ticks, sixty to the
// second.
void gamePlayTick() {
    GameSetup& s = g_gameSetupCurrent;
    if (s.timeLimit > 0) {
        if (s.timeLimit < 60 * 60 && !(s.result & GAME_RESULT_MINUTE_WARNED)) {
            soundPlay(SOUND_MINUTE_LEFT);
            s.result |= GAME_RESULT_MINUTE_WARNED;
            noticeToEveryPlayer(NOTICE_OBJECTIVE, TEXT_MINUTE_LEFT);
        } else {
            // Second n+1 has its own bit n+1 in the result and sounds once. At 595 ticks n = 9
            // fires (595 < 600) and sets bit 10; at 59 ticks n = 0 sets bit 1. A long tick that
            // crosses two thresholds sounds both.
            for (i32 n = 9; n >= 0; --n) {
                const u32 bit = 1u << (n + 1);
                if (s.timeLimit < (n + 1) * 60 && !(s.result & bit)) {
                    soundPlay(SOUND_COUNTDOWN);
                    s.result |= bit;
                    if (n == 9) noticeToEveryPlayer(NOTICE_OBJECTIVE, TEXT_TEN_SECONDS);
                }
            }
        }
        // Once this reaches zero or less, the outer test fails on later ticks, so the time-up
        // notice is not repeated.
        s.timeLimit -= gameTicks;
        if (s.timeLimit <= 0) {
            soundPlay(SOUND_TIME_UP);
            noticeToEveryPlayer(NOTICE_TITLE, TEXT_TIME_UP);
            gameLevelEnded();
        }
    }
    if (!(s.flags & (GAMESETUP_FLAG_CUTSCENE | GAMESETUP_FLAG_INTRO)) && (s.flags & GAMESETUP_FLAG_TIMED) &&
        g_gameSetupPending.timeLimit > 0 && !g_gameTimerHeld) {
        g_gameSetupPending.timeLimit -= gameTicks;
        if (g_gameSetupPending.timeLimit <= 0) {
            soundPlay(SOUND_TIME_UP);
            noticeToEveryPlayer(NOTICE_TITLE, TEXT_MISSION_FAILED);
            // The bit must be set before the level ends, because GAME_STATE_ENDED picks the
            // failure cutscene or the game-over menu from it.
            s.result |= GAME_RESULT_FAILED;
            gameLevelEnded();
        }
    }
    if (s.gameMode == 2) {
        if (lvLevelReportsComplete()) {
            // gameLevelEnded reads this bit to decide whether to fade the music, so it is set
            // first.
            s.result |= GAME_RESULT_COMPLETED;
            gameLevelEnded();
        }
        gameLevelTick();
    }
}

void gameLevelTick() {
    if (gameTicks <= 0) return;
    const LevelDescriptor* d = lvGetDescriptor(g_gameRunningLevel);
    if (d && d->tick) d->tick();
    const PlayerRecord* first = playerGet(0);
    // Completion outranks death: a first player who dies after the level is completed no longer
    // fails it.
    if (!(g_gameSetupCurrent.result & GAME_RESULT_COMPLETED) && first && first->moveMode == PLAYER_MOVE_DEAD) {
        const i32 l = g_gameRunningLevel;
        g_gameSetupCurrent.result |= (l == 61 || l == 80 || l == 81) ? 0x0A000000u : 0x08000000u;
        lvLevelFailed();
    }
    lvTickRun();
}

void gameLevelEnded() {
    if (g_gameSetupCurrent.flags & (GAMESETUP_FLAG_IFACE_A | GAMESETUP_FLAG_IFACE_B)) {
        gameSetState(GAME_STATE_ENDED);
        return;
    }
    // With either interface flag set, the early return above skips this, so no progress is stored
    // and the menu, sound, map and music are left alone.
    gameStoreProgress();
    gameSetState(GAME_STATE_ENDED);
    if (ingamemenuIsOpen()) ingamemenuClose();
    soundPauseAll();
    hudHideMap();
    if (!(g_gameSetupCurrent.result & GAME_RESULT_COMPLETED)) musicFadeTo(1, 0.5f, (1.0f / 60.0f) / 0.5f);
}

i32 gameQueueClosingCutscene() {
    const GameSetup& cur = g_gameSetupCurrent;
    if (!(cur.result & GAME_RESULT_COMPLETED) || cutsceneMode() || !gameFlowIsEnabled()) return 0;
    const i32 row = gameProgressEndFlow(g_gameRunningLevel);
    if (row < 0) return 0;
    hwmusicEnd();
    preloadRemoveKind(PRELOAD_MEMORY_MODEL);
    GameSetup s;
    gameSetupDefaults(&s);
    s.skill = cur.skill;
    s.flags |= GAMESETUP_FLAG_CUTSCENE;
    s.flowRow = row;
    s.level = gameFlowLevel(row);
    // gameBuildNext reads storyLevel when the cutscene is over, so this is the level that the flow
    // goes on to.
    s.storyLevel = gameProgressNextLevel(g_gameRunningLevel);
    s.result = cur.result | GAME_RESULT_CARRIED;
    s.gameMode = 2;
    fillCharTypes(&s);
    gameDeferedReset(&s);
    return 1;
}

i32 gameQueueAltCutscene() {
    const GameSetup& cur = g_gameSetupCurrent;
    if (!(cur.result & GAME_RESULT_FAILED) || cutsceneMode()) return 0;
    if (!(cur.result & (GAME_RESULT_ALT_A | GAME_RESULT_ALT_B))) return 0;
    i32 row = gameProgressAltA(g_gameRunningLevel);
    // The second row is preferred when its bit is set, but a negative answer falls back to the
    // first row. The level has no such cutscene when both are negative.
    if (cur.result & GAME_RESULT_ALT_B) {
        const i32 b = gameProgressAltB(g_gameRunningLevel);
        if (b >= 0) row = b;
    }
    if (row < 0) return 0;
    preloadRemoveKind(PRELOAD_MEMORY_MODEL);
    g_gamePlayMode = PLAYMODE_CLOSING;
    GameSetup s;
    gameSetupDefaults(&s);
    s.skill = cur.skill;
    s.level = g_gameRunningLevel;
    s.flags |= GAMESETUP_FLAG_CUTSCENE;
    s.flowRow = row;
    // The same level again: with the flow enabled, gameBuildNext takes the player back to it after
    // the cutscene for another try.
    s.storyLevel = g_gameRunningLevel;
    s.result = cur.result | GAME_RESULT_CARRIED;
    s.gameMode = 2;
    fillCharTypes(&s);
    gameDeferedReset(&s);
    return 1;
}
