#include "lv/lvservices.h"

#include "boss/boss.h"
#include "character/chr.h"
#include "core/ctrl.h"
#include "core/time.h"
#include "enemy/q7alarm.h"
#include "fx/weather.h"
#include "game/game.h"
#include "hud/ingamemenu.h"
#include "hud/pda.h"
#include "player/player.h"
#include "player/playercam.h"
#include "sound/music.h"
#include "vm/vm.h"

#include <cstring>

LevelTickList g_lvTicks;
u32 g_lvObjectives[LV_OBJECTIVES];

namespace {
constexpr u32 PAD_START = 0x200;      // the information-device button
constexpr u32 PAD_ESCAPE = 0x20000;   // the pause button

struct LevelVars {
    void* values;
    i32 count;
    u8* types;
} s_vars;

// Packs the filled slots to the front, keeping their order; the number of filled slots.
i32 lvTickCompact() {
    i32 i = 0;
    for (; i < LV_TICK_SLOTS; ++i) {
        if (g_lvTicks.slots[i]) continue;
        i32 j = i + 1;
        while (j < LV_TICK_SLOTS && !g_lvTicks.slots[j]) ++j;
        if (j == LV_TICK_SLOTS) return i;
        g_lvTicks.slots[i] = g_lvTicks.slots[j];
        g_lvTicks.slots[j] = nullptr;
    }
    return i;
}

void lvLevelEnds(u32 resultBit) {
    if (g_gameSetupCurrent.result & (GAME_RESULT_COMPLETED | GAME_RESULT_FAILED)) return;
    g_ingamemenuPauseFlag = 0;
    timeSetPause(0);
    g_gameSetupCurrent.result |= resultBit;
    gameLevelEnded();
}

}  // namespace

i32 lvTickHas(LvTickFn fn) {
    for (LvTickFn f : g_lvTicks.slots)
        if (f == fn) return 1;
    return 0;
}

i32 lvTickAdd(LvTickFn fn) {
    if (lvTickHas(fn)) return 0;
    for (i32 i = g_lvTicks.count < 0 ? 0 : g_lvTicks.count; i < LV_TICK_SLOTS; ++i) {
        if (!g_lvTicks.slots[i]) {
            g_lvTicks.slots[i] = fn;
            break;
        }
    }
    return 1;
}

i32 lvTickRemove(LvTickFn fn) {
    for (LvTickFn& f : g_lvTicks.slots) {
        if (f == fn) {
            f = nullptr;
            return 1;
        }
    }
    return 0;
}

void lvTickRun() {
    g_lvTicks.count = lvTickCompact();
    for (i32 i = 0; i < g_lvTicks.count; ++i)
        if (LvTickFn f = g_lvTicks.slots[i]) f();
    g_lvTicks.count = 0;
}

void lvTickClear() {
    std::memset(&g_lvTicks, 0, sizeof g_lvTicks);
}

void lvVarsReset() { s_vars = LevelVars{}; }
void lvVarsRestart() { s_vars = LevelVars{}; }

// No object is tagged until the level is placed from its descriptor.
void lvTagClear() {}

void lvLevelComplete() {
    if (g_gameSetupCurrent.result & (GAME_RESULT_COMPLETED | GAME_RESULT_FAILED)) return;
    lvLevelEnds(GAME_RESULT_COMPLETED);
    musicFadeTo(1, 0.0f, (1.0f / 60.0f) / 3.0f);
}

void lvLevelFailed() { lvLevelEnds(GAME_RESULT_FAILED); }

// No per-level code reports a completion yet: levels end through the state machine.
i32 lvLevelReportsComplete() { return 0; }

i32 lvLevelRunning() { return (g_gameSetupCurrent.result & (GAME_RESULT_COMPLETED | GAME_RESULT_FAILED)) ? 0 : 1; }

i32 lvCanPause() {
    return g_gameState == GAME_STATE_PLAYING && !bossIsFastForwarding() && !vmIsBlockingCutscene() &&
           !(g_gameSetupCurrent.flags & (GAMESETUP_FLAG_CUTSCENE | GAMESETUP_FLAG_INTRO)) && !ingamemenuIsBlocking() &&
           !gamePromptIsOpen() && !g_ingamemenuPauseFlag;
}

void lvPauseButton() {
    if (!lvCanPause()) return;
    const PlayerRecord* p = currentPlayer;
    if (!p || p->controller < 0) return;
    // A player without a character has no health to lose: the buttons work as in play.
    if (g_gameSetupCurrent.gameMode == 2 && p->chrProp && chrGetHealth(p->chrProp) <= 0.0f) return;
    const i32 pad = p->controller;
    if (ingamemenuForcesPda()) {
        ingamemenuClose();
        ingamemenuOpenPda();
        ctrlConsumeButtons(pad, PAD_START);
        return;
    }
    if (!ingamemenuBarsPda() && (ctrlButtonsPressed(pad) & PAD_START)) {
        ingamemenuOpenPda();
        ctrlConsumeButtons(pad, PAD_START);
        return;
    }
    if (pdaIsOpen()) return;
    if (ctrlButtonsPressed(pad) & PAD_ESCAPE) {
        ingamemenuOpenPause();
        ctrlConsumeButtons(pad, PAD_ESCAPE);
    }
}

void lvRestartCameras(i32 mode) {
    if (mode == 0) alarmRestart();
    else alarmReset();
    weatherCameraReset();
}

void lvResetPlayerMarks() {
    vmResetAfter();
    playercamLevelRestart();
    alarmReset();
}

void lvDrawPlayerMarks() { playerDrawMarks(); }
