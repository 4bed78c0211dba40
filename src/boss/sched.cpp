/*
 * Runs the load of a level as a fixed list of steps and closes the level down again afterwards.
 * cpuMainInit picks one of two lists, a restart or a full load with preloading, and both then go
 * on to the same closing steps. The steps take no arguments and return nothing that is looked at,
 * so they work on shared state and their order in the list is what ties them together. In the log,
 * the last begin line without its end line names the step that did not return.
 */
#include "boss/sched.h"

#include "anim/streamanim.h"
#include "bg/bg.h"
#include "bg/bgstream.h"
#include "core/bootprogress.h"
#include "core/mem.h"
#include "core/preload.h"
#include "core/time.h"
#include "core/util.h"
#include "game/game.h"
#include "lv/lv.h"
#include "platform/win32_em.h"
#include "platform/win32_log.h"
#include "props/prop.h"
#include "sound/sound.h"

#include <cstdio>

namespace {

const char* const SCHED_FILE = "sched";

// The line number is the one where the macro is used, because __LINE__ expands there. The begin
// and end lines of one step therefore carry the same number.
void schedLog(const char* what, int line, const char* step) {
    winLogWrite(strFormat("%s:%d %s %s\n", SCHED_FILE, line, what, step));
}

void nothing() {}
void schedProfileHook() {}

}  // namespace

// Every step runs between its begin and end log lines, so a load that fails can be traced.
#define SCHED_STEP(fn)                          \
    do {                                        \
        schedLog("begin", __LINE__, #fn "()");  \
        fn();                                   \
        schedLog("end", __LINE__, #fn "()");    \
    } while (0)
// Logs a begin and end pair for a name without calling anything by that name, as nothing() has an
// empty body.
#define SCHED_MARK(name)                       \
    do {                                       \
        schedLog("begin", __LINE__, name);     \
        nothing();                             \
        schedLog("end", __LINE__, name);       \
    } while (0)

void cpuMainInit() {
    std::printf("--- START LOADING LEVEL ---\n");
    // A restart takes the Restart variants and goes through no preload steps, neither preloadExec
    // and preloadPass2Exec nor those for sound and background textures.
    if (g_gameRestart) {
        SCHED_STEP(profileRestart);
        SCHED_STEP(memRestart);
        SCHED_STEP(memDynamicRestart);
        SCHED_STEP(memstreamblockRestart);
        SCHED_STEP(streamanimRestart);
        SCHED_STEP(gameRestart);
        SCHED_STEP(lvRestartBefore);
        SCHED_STEP(lvRestartAfter);
        SCHED_STEP(lvLevelSetupRestart);
        SCHED_STEP(lvRecalcSpecialWallsInLevel);
        SCHED_STEP(gameResetAfter);
    } else {
        SCHED_STEP(profileReset);
        SCHED_STEP(memReset);
        SCHED_STEP(memDynamicReset);
        SCHED_STEP(memstreamblockReset);
        SCHED_STEP(streamanimReset);
        SCHED_STEP(gameReset);
        SCHED_STEP(lvResetBefore);
        SCHED_STEP(lvPreload);
        bootProgressBeginSequence(0);
        SCHED_MARK("bootIconEnd()");
        SCHED_STEP(preloadExec);
        SCHED_STEP(soundPreload);
        SCHED_STEP(bgPreloadTextures);
        SCHED_STEP(preloadPass2Exec);
        SCHED_STEP(lvResetAfter);
        SCHED_STEP(lvLevelSetupReset);
        SCHED_STEP(lvRecalcSpecialWallsInLevel);
        SCHED_STEP(gameResetAfter);
    }
    SCHED_STEP(bgStreamLoadLevelStart);
    SCHED_STEP(propCreateProps);
    SCHED_STEP(timeTickEnd);
    SCHED_STEP(rtcInit);
    SCHED_STEP(timeTickStart);
    // Cleared only now: a level change asked for while loading is dropped.
    g_gameLevelChange = 0;
    SCHED_MARK("netSpawnCharacters()");
    SCHED_STEP(bgStreamBlockPrecacheLevel);
}

// gameLevelEnd runs before emLevelEnd. The hook ahead of them has an empty body.
void cpuMainEnd() {
    schedProfileHook();
    gameLevelEnd();
    emLevelEnd();
}
