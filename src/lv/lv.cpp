/*
 * Runs a level's life cycle as fixed, ordered tables of hooks: new level, restart, per-tick
 * updates, draw passes and level end. Each phase function picks its tables by the kind of level
 * and often by cutscene or play mode, then lvRun calls the entries in array order and reports
 * their names to an optional trace function. Array order is therefore behaviour: moving an entry
 * moves the call. Some tables reach another one in their middle, through a hook that itself calls
 * lvRun. The choices rest on shared globals (running level, play mode, setup flags, current
 * camera), which hooks may change while a table runs.
 */
#include "lv/lv.h"

#include "anim/anim.h"
#include "anim/cloth.h"
#include "anim/ragdoll.h"
#include "anim/streamanim.h"
#include "bg/bg.h"
#include "camera/camera.h"
#include "camera/camzone.h"
#include "character/chr.h"
#include "character/chrrecord.h"
#include "core/colour.h"
#include "core/font.h"
#include "core/gui.h"
#include "core/lang.h"
#include "core/mem.h"
#include "core/packfile.h"
#include "core/preload.h"
#include "core/rand.h"
#include "core/time.h"
#include "core/timedcb.h"
#include "core/util.h"
#include "core/view.h"
#include "cutscene/csanim.h"
#include "cutscene/cutscene.h"
#include "enemy/ai.h"
#include "enemy/event.h"
#include "enemy/q7alarm.h"
#include "frontend/boot.h"
#include "frontend/credits.h"
#include "frontend/frontend.h"
#include "fx/arc.h"
#include "fx/chrfx.h"
#include "fx/cloud.h"
#include "fx/decal.h"
#include "fx/drip.h"
#include "fx/dynlight.h"
#include "fx/footstep.h"
#include "fx/fxgen.h"
#include "fx/fxobj.h"
#include "fx/psifx.h"
#include "fx/screenfx.h"
#include "fx/shadow.h"
#include "fx/trail.h"
#include "fx/vtxlight.h"
#include "fx/water.h"
#include "fx/weather.h"
#include "game/game.h"
#include "game/save.h"
#include "game/stats.h"
#include "hud/debugmenu.h"
#include "hud/hud.h"
#include "hud/hudmenu.h"
#include "hud/ingamemenu.h"
#include "hud/pda.h"
#include "hud/terminal.h"
#include "lv/lvdesc.h"
#include "lv/lvplace.h"
#include "lv/lvaction.h"
#include "lv/lvservices.h"
#include "model/ob.h"
#include "platform/win32_dl.h"
#include "platform/win32_em.h"
#include "platform/win32_flare.h"
#include "platform/win32_log.h"
#include "player/player.h"
#include "player/playercam.h"
#include "player/readable.h"
#include "props/debris.h"
#include "props/motion.h"
#include "props/pickup.h"
#include "props/prop.h"
#include "props/propuse.h"
#include "props/switch.h"
#include "sound/hwmusic.h"
#include "sound/music.h"
#include "sound/sound.h"
#include "vm/vm.h"
#include "weapon/gun.h"
#include "weapon/mark.h"
#include "weapon/shot.h"
#include "world/pad.h"
#include "world/soundpad.h"

// Holds borrowed pointers to props' sub-objects, sorted into three lists by
// lvRecalcSpecialWallsInLevel. They are valid only while those sub-objects live, so the lists need
// a new calculation once the props have been replaced.
LvSpecialWalls g_lvSpecialWalls;

namespace {

// A fixed label that starts each line lvLog writes; it is not used to open anything.
const char* const LV_FILE = "lvQ7";

// Null means no tracing. Both lvRun and lvTrace test it before each call, so it can be set or
// cleared between two hooks.
LvTraceFn s_trace;

// One entry of a fixed hook list: the hook, the name it is traced (and, when logged, logged)
// under, and an optional condition evaluated when the list reaches it.
struct LvHook {
    // The name need not match the function: LV_HOOK takes it from the identifier, while LV_HOOK_AS
    // and LV_LOGGED give it freely. Some functions appear under different names in different
    // tables.
    const char* name;
    // Takes no arguments and returns nothing, so a call that needs an argument gets a small
    // wrapper below.
    void (*fn)();
    // Null means the hook runs unconditionally. As the test is made late, an earlier hook of the
    // same table can still change its answer.
    bool (*when)();
    bool logged;
    // The source line of the table entry, filled in by __LINE__ and used only in the log text.
    i32 line;
};

// The # operator turns the function's identifier into the traced name, so renaming a function also
// changes what the trace shows.
#define LV_HOOK(fn) {#fn, fn, nullptr, false, __LINE__}
#define LV_HOOK_IF(fn, cond) {#fn, fn, cond, false, __LINE__}
#define LV_HOOK_AS(name, fn) {name, fn, nullptr, false, __LINE__}
// The only macro that sets the logged flag. Entries that need both a label and a condition are
// written out as plain braces, since no macro here covers that pair.
#define LV_LOGGED(name, fn) {name, fn, nullptr, true, __LINE__}

// Writes one line per call. With a source line N, the hook textReset() gives "lvQ7:N begin
// textReset()" and later the same text with "end".
void lvLog(const char* what, i32 line, const char* step) {
    winLogWrite(strFormat("%s:%d %s %s\n", LV_FILE, static_cast<int>(line), what, step));
}

// Taking the array by reference lets the compiler deduce N, so the tables need no end marker or
// separate count. The function keeps no state between entries, which is what allows a hook to call
// lvRun again for a nested table.
template <size_t N> void lvRun(const LvHook (&list)[N]) {
    for (const LvHook& h : list) {
        // The condition comes before the trace and the log, so a skipped hook leaves no sign in
        // either.
        if (h.when && !h.when()) continue;
        // Traced before the call: a hook that runs a nested table shows up ahead of that table's
        // own entries.
        if (s_trace) s_trace(h.name);
        if (h.logged) lvLog("begin", h.line, h.name);
        h.fn();
        // Reached only when the hook returns, so a "begin" without its "end" in the log points at
        // the step that hung or crashed.
        if (h.logged) lvLog("end", h.line, h.name);
    }
}

i32 screenW() { return dlScreenWidth(); }
i32 screenH() { return dlScreenHeight(); }

// ---- Hooks with arguments and small steps of the lists -------------------------------------

void memdbReset0() { memdbReset(0); }
// These wrappers bind a fixed argument to a call, because LvHook::fn cannot carry one.
void memsbReset0() { memsbReset(0); }
void memdbResetFrontend() { memdbReset(MEMDB_FRONTEND); }
void memsbResetFrontend() { memsbReset(MEMSB_FRONTEND); }
void memdbReset2() { memdbReset(2); }
void memsbReset2() { memsbReset(2); }
void memdbReset3() { memdbReset(3); }
void memsbReset3() { memsbReset(3); }
void animLevelReset2Off() { animLevelReset2(0); }
void animLevelReset2On() { animLevelReset2(1); }
void camZoneHandOverOn() { g_camZoneHandOver = 1; }
void packfileClosePeriodLocal() { packfileClosePeriod(MEM_LOCAL); }
void clearLevelEvents() { g_saveLevelEvents[0] = g_saveLevelEvents[1] = 0; }
void lvRestartCameras0() { lvRestartCameras(0); }

// A full-screen camera of mode 16 for a level without players: it becomes the current camera.
void takeFullScreenCamera() {
    // When no camera can be had, the function returns early and currentCamera keeps its earlier
    // value, so later code must still allow for a null current camera.
    CameraRecord* cam = camAlloc(0);
    if (!cam) return;
    camSetMode(cam, CAM_MODE_FULLSCREEN);
    currentCamera = cam;
    viewSetDepth(&cam->viewport, VIEW_FULL_DEPTH_BASE, VIEW_FULL_DEPTH_RANGE, VIEW_FULL_DEPTH_SCALE);
    // The rectangle is given by its last column and row: a 640 by 480 screen passes 0, 0, 639,
    // 479. scissorWholeScreen passes the full sizes instead, so the two calls must not be made
    // alike.
    viewSetRect(&cam->viewport, 0, 0, screenW() - 1, screenH() - 1);
}

// Guards the sound pads' reset on a new level. The reload table calls soundPadReset without this
// test.
bool notLevel100() { return g_gameRunningLevel != LEVEL_SPECIAL; }
bool noScriptCutscene() { return vmIsCutsceneRunning() == 0; }

// A missing camera reads as one with no flags set. That makes camNotTexture true and the other
// camera tests below false, so without a camera the hooks behind camNotTexture still run.
u32 camFlags() { return currentCamera ? currentCamera->flags : 0; }
bool camNotTexture() { return !(camFlags() & CAM_FLAG_TEXTURE); }
bool camShadows() { return (camFlags() & CAM_FLAG_SHADOWS) != 0; }
// Needs both setup flags clear and the camera flag set: either a cutscene or an intro setup is
// enough to suppress the first-person gun and its late marks.
bool camGunPass() {
    return !(g_gameSetupCurrent.flags & (GAMESETUP_FLAG_CUTSCENE | GAMESETUP_FLAG_INTRO)) && (camFlags() & CAM_FLAG_SNAP);
}
// This test and the next one exclude each other. A camera with just one of the two flags gets one
// pass; a camera with both flags, or with neither, gets no psi pass at all.
bool camPsiPass() { return (camFlags() & CAM_FLAG_TEXTURE) && !(camFlags() & CAM_FLAG_PLAYER); }
bool camPsiOtherPass() { return (camFlags() & CAM_FLAG_PLAYER) && !(camFlags() & CAM_FLAG_TEXTURE); }

// Only selects the viewport. With no camera the earlier selection stays in force.
void viewportOfCameraCurrent() {
    if (currentCamera) viewSetCurrent(&currentCamera->viewport);
}
// Selects and then applies, in that order. The apply step runs even without a camera and then uses
// whatever viewport was current before.
void viewportOfCameraApplied() {
    viewportOfCameraCurrent();
    viewApplyCurrent();
}
// Without a camera the model-view matrix stays as the last caller left it.
void modelViewOfCamera() {
    if (currentCamera) dlSetModelView(currentCamera->view);
}
void scissorWholeScreen() { dlSetScissor(0, 0, screenW(), screenH()); }
void depthMode0() { dlSetDepthMode(0); }

// ---- New level ------------------------------------------------------------------------------

const LvHook RESET_BEFORE[] = {
    LV_HOOK(emReset),          LV_HOOK(packfileOpenLevelPaks), LV_HOOK_AS("memdbReset(0)", memdbReset0),
    LV_HOOK_AS("memsbReset(0)", memsbReset0), LV_HOOK(hudMenuReset), LV_HOOK(lvResetBeforeModules),
    LV_HOOK(arcShapesInit),    LV_HOOK(animLevelReset),  LV_HOOK_AS("animLevelReset2(0)", animLevelReset2Off),
    LV_HOOK(preloadReset),     LV_HOOK(flareLevelReset), LV_HOOK(guiResetBefore),
    LV_HOOK(cloudLevelReset),  LV_HOOK(delayedCallClear), LV_HOOK(obLevelReset2),
    LV_HOOK(propReset),        LV_HOOK(camMake),         LV_HOOK(viewReset),
    LV_HOOK(soundLevelReset),  LV_HOOK(motionLevelReset), LV_HOOK(ragdollLevelReset),
    LV_HOOK(clothLevelReset),  LV_HOOK(shadowLevelReset), LV_HOOK(chrLevelReset),
    LV_HOOK(aiLevelReset),     LV_HOOK(frontendLevelReset), LV_HOOK(obLevelReset),
};

// Reached from the middle of RESET_BEFORE through lvResetBeforeModules: after the HUD menu's reset
// and before arcShapesInit. An entry here therefore runs ahead of the larger part of the outer
// table.
const LvHook RESET_BEFORE_MODULES[] = {
    LV_HOOK(obLevelReset3),      LV_HOOK(animLevelReset3),  LV_HOOK(eventLevelReset),
    LV_HOOK(lvActionPoolClear),  LV_HOOK(chrLevelReset2),   LV_HOOK(terminalLevelReset),
    LV_HOOK(debrisLevelReset),   LV_HOOK_AS("camZoneHandOver=1", camZoneHandOverOn),
    LV_HOOK(dynlightLevelReset), LV_HOOK(psifxLevelReset),  LV_HOOK(dripLevelReset),
    LV_HOOK(trailLevelReset),    LV_HOOK(noiseTableInit),   LV_HOOK(arcLevelReset),
    LV_HOOK(hudShowMap), LV_HOOK(chrLevelReset3), LV_HOOK(saveLevelReset),
    LV_HOOK(gameApplySkill),
};

// Runs ahead of the kind's own table. The credits have no table of their own, so these entries are
// all they preload.
const LvHook PRELOAD_ALWAYS[] = {
    LV_HOOK(textPreload), LV_HOOK(guiPreload), LV_HOOK(emPreloadBlank), LV_HOOK(lvPreloadLevel),
};
const LvHook PRELOAD_STORY[] = {
    LV_HOOK(pdaPreload),   LV_HOOK(waterPreload),       LV_HOOK(cloudPreload),   LV_HOOK(weatherPreload),
    LV_HOOK(debrisPreload), LV_HOOK(flarePreload),      LV_HOOK(playerPreload),  LV_HOOK(bgPreloadLevelFile),
    LV_HOOK(padPreload),   LV_HOOK(gunPreload),         LV_HOOK(chrPreload),     LV_HOOK(clothPreload),
    LV_HOOK(footstepPreload), LV_HOOK(hudPreload),
};
// Matches the story table except at the end: footstepPreload is absent and frontendPreload is
// added. A preload that both kinds need has to be entered in both tables.
const LvHook PRELOAD_MENUS[] = {
    LV_HOOK(pdaPreload),   LV_HOOK(waterPreload),       LV_HOOK(cloudPreload),   LV_HOOK(weatherPreload),
    LV_HOOK(debrisPreload), LV_HOOK(flarePreload),      LV_HOOK(playerPreload),  LV_HOOK(bgPreloadLevelFile),
    LV_HOOK(padPreload),   LV_HOOK(gunPreload),         LV_HOOK(chrPreload),     LV_HOOK(clothPreload),
    LV_HOOK(hudPreload),   LV_HOOK(frontendPreload),
};
// The boot level loads this on top of PRELOAD_ALWAYS and takes nothing from the story set.
const LvHook PRELOAD_BOOT[] = {LV_HOOK(bootPreload)};

// Runs for each kind of level. The story and menu tables call ingamemenuReset a second time, so
// that function has to bear being run twice in one reset.
const LvHook RESET_AFTER_ALWAYS[] = {
    LV_LOGGED("textReset()", textReset), LV_LOGGED("guiReset()", guiReset),
    LV_LOGGED("debugMenuReset()", debugMenuReset), LV_LOGGED("ingamemenuReset()", ingamemenuReset),
};
// Chosen for a story level in cutscene play mode. The memory resets come first, ahead of the
// camera allocation and the module resets, and they pass 2 where the normal story table passes 3.
// There is no playerReset here, so the table takes a full-screen camera itself.
const LvHook RESET_AFTER_CUTSCENE[] = {
    LV_HOOK_AS("memdbReset(2)", memdbReset2), LV_HOOK_AS("memsbReset(2)", memsbReset2),
    LV_HOOK_AS("camAlloc(0) mode 16", takeFullScreenCamera), LV_HOOK(animLevelReset),
    LV_HOOK_AS("animLevelReset2(1)", animLevelReset2On), LV_HOOK(cloudResetAfter), LV_HOOK(flareResetAfter),
    LV_HOOK(musicReset),      LV_HOOK_AS("fxobjResetAfter", fxObjResetAfter),   LV_HOOK(fxgenResetAfter),  LV_HOOK(waterResetAfter),
    LV_HOOK(bgLevelReset),    LV_HOOK(cutsceneResetAfter), LV_HOOK(vmResetAfter),    LV_HOOK(weatherResetAfter),
    LV_HOOK_AS("markResetAfter", markInit),  LV_HOOK_AS("shotResetAfter", shotLevelReset),    LV_HOOK(switchResetAfter), LV_HOOK(screenfxResetAfter),
};
// The normal story reset. fxgen is reset in two steps with the water, background and weather
// resets between them, so the two entries should not be merged. Level events are cleared before
// gameLevelStart, not after it, which keeps anything that call may set.
const LvHook RESET_AFTER_STORY[] = {
    LV_HOOK_AS("memdbReset(3)", memdbReset3), LV_HOOK_AS("memsbReset(3)", memsbReset3),
    LV_HOOK_AS("animLevelReset2(0)", animLevelReset2Off), LV_HOOK(statsClearAll), LV_HOOK_AS("fxobjResetAfter", fxObjResetAfter),
    LV_HOOK(cloudResetAfter),   LV_HOOK(flareResetAfter),   LV_HOOK(fxgenResetAfter),  LV_HOOK_AS("markResetAfter", markInit),
    LV_HOOK(debrisResetAfter),  LV_HOOK(ingamemenuReset),   LV_HOOK(waterResetAfter),  LV_HOOK(bgLevelReset),
    LV_HOOK(weatherResetAfter), LV_HOOK(fxgenResetAfter2),  LV_HOOK(vtxlightResetAfter), LV_HOOK(padLevelReset),
    LV_HOOK_IF(soundPadReset, notLevel100), LV_HOOK(pickupResetAfter), LV_HOOK(hudReset),
    LV_HOOK_AS("gunResetAfter2", gunCaseReset), LV_HOOK_AS("shotResetAfter", shotLevelReset), LV_HOOK_AS("gunResetAfter", gunReset),    LV_HOOK(playerReset),
    LV_HOOK(screenfxResetAfter), LV_HOOK(musicReset),       LV_HOOK(decalResetAfter),  LV_HOOK(switchResetAfter2),
    LV_HOOK(cutsceneResetAfter), LV_HOOK(pdaResetAfter),    LV_HOOK_AS("clearLevelEvents", clearLevelEvents),
    LV_HOOK(lvVarsReset),       LV_HOOK(gameLevelStart),    LV_HOOK(camRemoteViewSetup), LV_HOOK(lvResetPlayerMarks),
};
// A short table: the credits reset the player and music but skip the background, pads, HUD and
// weapons.
const LvHook RESET_AFTER_CREDITS[] = {
    LV_HOOK_AS("memdbReset(3)", memdbReset3), LV_HOOK_AS("memsbReset(3)", memsbReset3), LV_HOOK(playerReset),
    LV_HOOK(creditsResetAfter), LV_HOOK(musicReset),
};
// The whole table is logged, so together with RESET_AFTER_ALWAYS each step of the boot level's
// late reset leaves a begin and an end line.
const LvHook RESET_AFTER_BOOT[] = {
    LV_LOGGED("memdbReset(MEMDB_FRONTEND)", memdbResetFrontend),
    LV_LOGGED("memsbReset(MEMSB_FRONTEND)", memsbResetFrontend), LV_LOGGED("playerReset()", playerReset),
    LV_LOGGED("musicReset()", musicReset), LV_LOGGED("loadingReset()", loadingReset),
};
// The menus: the cutscene branch, with the information device's reset right after the
// cutscene module's, then the in-game and front-end menus.
const LvHook RESET_AFTER_MENUS[] = {
    LV_HOOK_AS("memdbReset(2)", memdbReset2), LV_HOOK_AS("memsbReset(2)", memsbReset2),
    LV_HOOK_AS("camAlloc(0) mode 16", takeFullScreenCamera), LV_HOOK(animLevelReset),
    LV_HOOK_AS("animLevelReset2(1)", animLevelReset2On), LV_HOOK(cloudResetAfter), LV_HOOK(flareResetAfter),
    LV_HOOK(musicReset),      LV_HOOK_AS("fxobjResetAfter", fxObjResetAfter),   LV_HOOK(fxgenResetAfter),  LV_HOOK(waterResetAfter),
    LV_HOOK(bgLevelReset),    LV_HOOK(cutsceneResetAfter), LV_HOOK(pdaResetAfter),   LV_HOOK(vmResetAfter),
    LV_HOOK(weatherResetAfter), LV_HOOK_AS("markResetAfter", markInit),  LV_HOOK_AS("shotResetAfter", shotLevelReset),   LV_HOOK(switchResetAfter),
    LV_HOOK(screenfxResetAfter), LV_HOOK(ingamemenuReset), LV_HOOK(frontendResetAfter),
};

// ---- Restart ----------------------------------------------------------------------------------

bool playModeReload() { return g_gamePlayMode == PLAYMODE_RELOAD; }
// The exact opposite of playModeReload. Entries guarded by the pair form an either-or choice,
// which holds as long as no hook between them changes g_gamePlayMode.
bool playModeNotReload() { return g_gamePlayMode != PLAYMODE_RELOAD; }

// Serves two cases. In reload mode the local pack file period is closed and the front end and
// objects get their full reset; otherwise both get the lighter restart call. The nested module
// table runs before that choice, in both cases.
const LvHook RESTART_BEFORE[] = {
    LV_HOOK(packfileClearCache), LV_HOOK(emRestart),        LV_HOOK(flareLevelRestart),
    LV_HOOK(delayedCallClear),   LV_HOOK(hudMenuReset),    LV_HOOK(obLevelRestart2),
    LV_HOOK(propRestart),        LV_HOOK(shadowLevelRestart), LV_HOOK(debrisLevelRestart),
    LV_HOOK(readableReset), LV_HOOK(lvRestartBeforeModules),
    {"packfileClosePeriod(0)", packfileClosePeriodLocal, playModeReload, false, __LINE__},
    LV_HOOK_IF(frontendLevelReset, playModeReload), LV_HOOK_IF(obLevelReset, playModeReload),
    LV_HOOK_IF(frontendLevelRestart, playModeNotReload), LV_HOOK_IF(obLevelRestart, playModeNotReload),
    LV_HOOK(camReset),           LV_HOOK(viewReset),        LV_HOOK(soundLevelRestart),
    LV_HOOK(motionLevelRestart), LV_HOOK(ragdollLevelRestart), LV_HOOK(clothLevelRestart),
};

// The restart counterpart of RESET_BEFORE_MODULES, run from RESTART_BEFORE. Most modules get a
// restart call here, but the terminal, the action pool and the HUD map use the same hooks as on a
// new level.
const LvHook RESTART_BEFORE_MODULES[] = {
    LV_HOOK(playercamLevelRestart), LV_HOOK(obLevelRestart3),   LV_HOOK(terminalLevelReset),
    LV_HOOK(debrisLevelRestart2),   LV_HOOK(eventLevelRestart), LV_HOOK(vmLevelRestart),
    LV_HOOK(lvActionPoolClear),     LV_HOOK(chrLevelRestart),   LV_HOOK_AS("camZoneHandOver=1", camZoneHandOverOn),
    LV_HOOK(dynlightLevelRestart),  LV_HOOK(psifxLevelRestart), LV_HOOK(dripLevelRestart),
    LV_HOOK(trailLevelRestart),     LV_HOOK(arcLevelRestart),   LV_HOOK(hudShowMap),
    LV_HOOK(chrLevelReset3),        LV_HOOK(gameApplySkill),
};

// Common start of the late restart. In reload mode the three preload steps run in this order
// before the characters and AI are reset, so those resets find the preloading done. In other modes
// no preload hook runs and both modules are only restarted.
const LvHook RESTART_AFTER_HEAD[] = {
    LV_HOOK_AS("memdbReset(3)", memdbReset3), LV_HOOK_AS("memsbReset(3)", memsbReset3), LV_HOOK(animRestartAfter),
    LV_HOOK_IF(preloadPass2Clear, playModeReload), LV_HOOK_IF(preloadRestartExec, playModeReload),
    LV_HOOK_IF(preloadPass2Exec, playModeReload),  LV_HOOK_IF(chrLevelReset, playModeReload),
    LV_HOOK_IF(aiLevelReset, playModeReload),      LV_HOOK_IF(chrRestartAfter, playModeNotReload),
    LV_HOOK_IF(aiRestartAfter, playModeNotReload), LV_HOOK(fxgenRestartAfter),
};
// Reload variant: mostly the hooks of a new story level, including playerReset and the sound pads.
// It uses restart calls for cloud, water, weather, shots, music and the level variables.
const LvHook RESTART_AFTER_RELOAD[] = {
    LV_HOOK(statsClearAll),     LV_HOOK_AS("fxobjResetAfter", fxObjResetAfter),   LV_HOOK(cloudRestartAfter),  LV_HOOK(debrisResetAfter),
    LV_HOOK(ingamemenuReset),   LV_HOOK(waterRestartAfter), LV_HOOK(bgResetRooms),       LV_HOOK_AS("markRestartAfter", markReset),
    LV_HOOK(weatherRestartAfter), LV_HOOK(fxgenResetAfter2), LV_HOOK(vtxlightResetAfter), LV_HOOK(padLevelReset),
    LV_HOOK(soundPadReset),     LV_HOOK(pickupResetAfter),  LV_HOOK(hudReset),      LV_HOOK_AS("gunResetAfter2", gunCaseReset),
    LV_HOOK_AS("shotRestartAfter", shotLevelRestart),  LV_HOOK_AS("gunResetAfter", gunReset),     LV_HOOK(playerReset),        LV_HOOK(screenfxResetAfter),
    LV_HOOK(musicRestartAfter), LV_HOOK(decalResetAfter),   LV_HOOK(switchResetAfter2),  LV_HOOK(cutsceneResetAfter),
    LV_HOOK(pdaResetAfter),     LV_HOOK_AS("clearLevelEvents", clearLevelEvents), LV_HOOK(lvVarsRestart),
    LV_HOOK(gameLevelStart),    LV_HOOK(camRemoteViewSetup),
};
// Used when the play mode is not reload. Players go through playerInitAll instead of playerReset,
// and neither the sound pads nor the level variables are touched. gunCaseReset and gunReset are
// the same functions as in the reload table, though they are traced under restart names here.
const LvHook RESTART_AFTER_RESTART[] = {
    LV_HOOK(statsRestart),        LV_HOOK(textRestart),         LV_HOOK_AS("fxobjRestartAfter", fxObjRestartAfter),  LV_HOOK(cloudRestartAfter),
    LV_HOOK(debrisRestartAfter),  LV_HOOK(ingamemenuRestartAfter), LV_HOOK(waterRestartAfter), LV_HOOK(bgResetRooms),
    LV_HOOK(weatherRestartAfter), LV_HOOK(fxgenRestartAfter2),  LV_HOOK(vtxlightRestartAfter), LV_HOOK(padRestartReset),
    LV_HOOK(pickupRestartAfter),  LV_HOOK(hudReset),       LV_HOOK_AS("gunRestartAfter2", gunCaseReset),   LV_HOOK_AS("markRestartAfter", markReset),
    LV_HOOK_AS("shotRestartAfter", shotLevelRestart),    LV_HOOK_AS("gunRestartAfter", gunReset),     LV_HOOK(playerInitAll), LV_HOOK(screenfxResetAfter),
    LV_HOOK(musicRestartAfter),   LV_HOOK(switchResetAfter),    LV_HOOK(decalRestartAfter),  LV_HOOK(cutsceneRestartAfter),
    LV_HOOK(pdaRestartAfter),     LV_HOOK_AS("clearLevelEvents", clearLevelEvents), LV_HOOK(gameLevelStart),
    LV_HOOK(camRemoteViewSetup),
};
bool playModeClosing() { return g_gamePlayMode == PLAYMODE_CLOSING; }
// The cameras are restarted first, so in closing mode the full-screen camera allocated afterwards
// is the one left current.
const LvHook RESTART_AFTER_TAIL[] = {
    LV_HOOK_AS("lvRestartCameras(0)", lvRestartCameras0),
    {"camAlloc(0) mode 16", takeFullScreenCamera, playModeClosing, false, __LINE__},
};

// The order is deliberate data, not a plain count: 5 and 3 come before 2. The trace name in
// LEVEL_SETUP spells out the same sequence and has to be changed along with it.
void restoreSections() {
    static const u32 SECTIONS[] = {1, 5, 3, 2, 4, 6, 7};
    for (u32 s : SECTIONS) saveRestoreSection(s);
}
// Passes 0 when a checkpoint exists and 1 when there is none. The question is asked after
// restoreSections has run, because that entry comes earlier in LEVEL_SETUP.
void placeLevel() { lvPlaceLevel(saveHasCheckpoint() ? 0 : 1); }
// Shared by a new level and a restart. Tags and jet slots are cleared first, then saved sections
// are restored, and only then is the level placed and its props set up.
const LvHook LEVEL_SETUP[] = {
    LV_HOOK(lvTagClear), LV_HOOK(propJetSlotsReset), LV_HOOK_AS("saveRestoreSection(1,5,3,2,4,6,7)", restoreSections),
    LV_HOOK_AS("lvPlaceLevel", placeLevel), LV_HOOK(propSetupLevel), LV_HOOK(gunWarmModels),
};

// ---- Per tick ----------------------------------------------------------------------------------

void randFxHoldTicks() { randFxHold(gameTicks); }

// Runs on each early update, including the boot level's, where nothing else follows. lvEarlyUpdate
// looks up the level kind after this table, so a change of level or mode made by gameStateUpdate
// already decides the second table of the same tick.
const LvHook EARLY_ALWAYS[] = {
    LV_HOOK_AS("randFxHold", randFxHoldTicks), LV_HOOK(screenfxUpdate), LV_HOOK(gameStateUpdate),
};
// Rooms are assigned to props before the room lists are built, and props are updated after both.
// The story and menu tables keep that order too.
const LvHook EARLY_CUTSCENE[] = {
    LV_HOOK(propAssignRooms), LV_HOOK(bgBuildRoomLists), LV_HOOK(propStreamUpdate), LV_HOOK(propUpdate),
    LV_HOOK(vtxlightUpdate),  LV_HOOK(cutsceneUpdate),   LV_HOOK_AS("shotUpdate", shotTick),       LV_HOOK(musicUpdate),
};
// Normal play. Scripts, alarms, debris and weather run through lvModuleUpdate, before the AI tick
// and the prop update, so those two see what scripts did in this tick.
const LvHook EARLY_STORY[] = {
    LV_HOOK(propAssignRooms), LV_HOOK(cloudUpdate),  LV_HOOK(bgBuildRoomLists), LV_HOOK(camRemoteViewTick),
    LV_HOOK(musicUpdate),     LV_HOOK(pdaUpdate),    LV_HOOK(propStreamUpdate), LV_HOOK(lvModuleUpdate),
    LV_HOOK(aiEarlyTick),     LV_HOOK(propUpdate),   LV_HOOK(chrEarlyLevelTick), LV_HOOK_AS("shotUpdate", shotTick),
    LV_HOOK(decalUpdate),     LV_HOOK_AS("gunUpdate", gunCaseTick),    LV_HOOK(vtxlightUpdate),   LV_HOOK_AS("markUpdate", markTick),
};
const LvHook EARLY_CREDITS[] = {LV_HOOK(propStreamUpdate), LV_HOOK(propUpdate), LV_HOOK(musicUpdate)};
// The cutscene table with frontendUpdate put in before the music, so a music change the menus ask
// for can be taken up in the same tick.
const LvHook EARLY_MENUS[] = {
    LV_HOOK(propAssignRooms), LV_HOOK(bgBuildRoomLists), LV_HOOK(propStreamUpdate), LV_HOOK(propUpdate),
    LV_HOOK(vtxlightUpdate),  LV_HOOK(cutsceneUpdate),   LV_HOOK_AS("shotUpdate", shotTick),       LV_HOOK(frontendUpdate),
    LV_HOOK(musicUpdate),
};
// Debris has two steps with the script run between them: what a script does to debris is in place
// before debrisSimulate.
const LvHook MODULE_UPDATE[] = {
    LV_HOOK(terminalUpdate), LV_HOOK(alarmUpdate), LV_HOOK(debrisUpdate), LV_HOOK(vmUpdate),
    LV_HOOK(debrisSimulate), LV_HOOK(weatherUpdate),
};

// soundPadUpdate comes last and is skipped while a script cutscene is running, judged at that
// moment and not at the start of the table.
const LvHook LATE_STORY_PLAY[] = {
    LV_HOOK(obAsyncPakService), LV_HOOK(fxgenTick),  LV_HOOK(waterTick),     LV_HOOK(weatherTick),
    LV_HOOK(fxgenLateTick),     LV_HOOK(footstepTick), LV_HOOK(arcTick),     LV_HOOK(psifxTick),
    LV_HOOK(dripTick),          LV_HOOK(trailTick),  LV_HOOK(propTick),      LV_HOOK_AS("gunTick", gunLateTick),
    LV_HOOK_AS("fxobjTick", fxObjUpdateAll),         LV_HOOK(aiLateTick), LV_HOOK_AS("shotTick", shotLateTick), LV_HOOK(soundTick),
    LV_HOOK(hwmusicUpdate),     LV_HOOK(delayedCallTick), LV_HOOK_IF(soundPadUpdate, noScriptCutscene),
};
// markTick stands here because the early cutscene and menu tables lack it. Normal play has it in
// EARLY_STORY and not in LATE_STORY_PLAY, so marks advance once per tick either way.
const LvHook LATE_FRONTEND[] = {  // the front-end menus and story levels in cutscene mode
    LV_HOOK_AS("shotTick", shotLateTick), LV_HOOK(cutsceneTick), LV_HOOK(fxgenTick),  LV_HOOK(weatherTick),
    LV_HOOK(waterTick), LV_HOOK_AS("fxobjTick", fxObjUpdateAll),   LV_HOOK(propTick),   LV_HOOK(soundTick),
    LV_HOOK_AS("markUpdate", markTick), LV_HOOK(hwmusicUpdate), LV_HOOK(delayedCallTick),
};
const LvHook LATE_CREDITS[] = {LV_HOOK(creditsTick), LV_HOOK(propTick), LV_HOOK(soundTick), LV_HOOK(hwmusicUpdate)};
const LvHook LATE_BOOT[] = {LV_HOOK(soundTick), LV_HOOK(hwmusicUpdate), LV_HOOK(bootTick)};
// A separate table so that story and menu levels can both run it first, ahead of whichever late
// table follows.
const LvHook LATE_BG[] = {LV_HOOK(bgLateTick)};

// ---- Draw passes ---------------------------------------------------------------------------------

const LvHook PREPASS_PLAY[] = {
    LV_HOOK_AS("scissor", scissorWholeScreen), LV_HOOK_AS("depthMode(0)", depthMode0), LV_HOOK(psifxDrawPre),
    LV_HOOK(propDrawOverlays), LV_HOOK(hudPreDraw), LV_HOOK(pdaDrawPre), LV_HOOK_IF(shadowDrawPre, camShadows),
};
// Shadows are prepared without a test here, whereas the play table asks for the camera's shadow
// flag.
const LvHook PREPASS_CUTSCENE[] = {
    LV_HOOK_AS("scissor", scissorWholeScreen), LV_HOOK_AS("depthMode(0)", depthMode0), LV_HOOK(propDrawOverlays),
    LV_HOOK(shadowDrawPre),
};

// Used by the menus as well as by story levels. Viewport and model-view are set last, directly
// before the drawing table that relies on them.
const LvHook DRAW_STORY_START[] = {
    LV_HOOK(propPrepareDraw), LV_HOOK(propBuildRoomLists), LV_HOOK_AS("viewport", viewportOfCameraApplied),
    LV_HOOK_AS("dlSetModelView", modelViewOfCamera),
};
// World first, then models and effects, with subtitles and caption at the end so that later
// drawing cannot cover the text.
const LvHook DRAW_CUTSCENE[] = {
    LV_HOOK(bgDrawRooms),      LV_HOOK(dynlightDraw),     LV_HOOK(cutsceneDrawPaint),  LV_HOOK(shadowDraw),
    LV_HOOK(cloudDraw),        LV_HOOK(weatherDraw),      LV_HOOK(cutsceneDrawModels), LV_HOOK(cutsceneDrawOverlay),
    LV_HOOK(flareDraw),        LV_HOOK_AS("fxobjDraw", fxObjDrawAll),        LV_HOOK(markDraw),           LV_HOOK(screenfxDrawLate),
    LV_HOOK(weatherDrawLate),  LV_HOOK(cutsceneDrawSubtitles), LV_HOOK(cutsceneDrawCaption),
};
// Runs for one camera at a time; the conditions read that camera's flags. camZoneShowParts and
// camZoneResetRoomDraw enclose the room, debris, trail, light and shadow passes, so a pass that
// depends on the zone's choice of parts belongs between them. The first-person gun follows the
// world drawing, and the world bars of the HUD come last.
const LvHook DRAW_PLAY[] = {
    LV_HOOK(camZoneShowParts), LV_HOOK(bgDrawRooms),      LV_HOOK(debrisDrawPieces),   LV_HOOK(debrisDraw),
    LV_HOOK_IF(trailDraw, camNotTexture), LV_HOOK_IF(dynlightDraw, camShadows), LV_HOOK_IF(shadowDraw, camShadows),
    LV_HOOK(camZoneResetRoomDraw), LV_HOOK(lvDrawPlayerMarks), LV_HOOK(waterDraw), LV_HOOK(vtxlightDraw),
    LV_HOOK_AS("shotDraw", shotDrawAll),         LV_HOOK_AS("fxobjDraw", fxObjDrawAll),        LV_HOOK(markDraw),           LV_HOOK(chrfxDraw),
    LV_HOOK(cutsceneDrawScript), LV_HOOK_IF(screenfxDraw, camNotTexture), LV_HOOK_IF(flareDraw, camNotTexture),
    LV_HOOK(weatherDraw),      LV_HOOK(fxgenDraw),        {"markDrawLate", markOverlayDraw, camGunPass, false, __LINE__},
    {"gunDraw", gunDrawFirstPerson, camGunPass, false, __LINE__}, LV_HOOK(arcDraw),     LV_HOOK(shotDrawTrails),
    LV_HOOK_IF(psifxDraw, camPsiPass), LV_HOOK_IF(psifxDrawOther, camPsiOtherPass), LV_HOOK(weatherDrawLate),
    LV_HOOK_IF(screenfxDrawLate, camNotTexture), LV_HOOK_IF(camDrawTint, camNotTexture), LV_HOOK(hudDrawWorldBars),
};
const LvHook DRAW_CREDITS[] = {LV_HOOK_AS("viewport", viewportOfCameraApplied), LV_HOOK(creditsDraw)};
const LvHook DRAW_BOOT[] = {LV_HOOK(bootDraw)};
// Close to the cutscene table, but shadows come before dynamic lights here and after them there.
// frontendDraw follows the world and its effects, leaving only the caption on top.
const LvHook DRAW_MENUS[] = {
    LV_HOOK(bgDrawRooms),     LV_HOOK(cutsceneDrawPaint), LV_HOOK(shadowDraw),       LV_HOOK(dynlightDraw),
    LV_HOOK(cloudDraw),       LV_HOOK(weatherDraw),       LV_HOOK(flareDraw),        LV_HOOK_AS("fxobjDraw", fxObjDrawAll),
    LV_HOOK(markDraw),        LV_HOOK(screenfxDrawLate),  LV_HOOK(weatherDrawLate),  LV_HOOK(frontendDraw),
    LV_HOOK(cutsceneDrawCaption),
};

// ---- Level end -------------------------------------------------------------------------------------

const LvHook END_STORY[] = {
    LV_HOOK(memstreamblockRestart), LV_HOOK(hwmusicEnd),    LV_HOOK_AS("gunLevelEnd", gunCaseFreeAll), LV_HOOK(gunEndStub), LV_HOOK(gunEndStub2),    LV_HOOK(playerLevelEnd),
    LV_HOOK(padLevelEnd),           LV_HOOK(soundPadLevelEnd), LV_HOOK(bgLevelEnd),  LV_HOOK(obLevelEnd2),
    LV_HOOK(ingamemenuClose),       LV_HOOK(decalLevelEnd), LV_HOOK(weatherLevelEnd), LV_HOOK(pdaLevelEnd),
};
// Kept apart from END_STORY so the menus can run the whole story table and then close the front
// end.
const LvHook END_MENUS_TAIL[] = {LV_HOOK(frontendEnd)};
const LvHook END_CREDITS[] = {LV_HOOK(hwmusicEnd), LV_HOOK(playerLevelEnd), LV_HOOK(creditsEnd)};
const LvHook END_BOOT[] = {LV_HOOK(hwmusicEnd), LV_HOOK(playerLevelEnd)};
// Runs last for each kind of level. Files are closed and then the two memory hooks end the table,
// so a new entry that still needs level memory or an open pack file must go before them.
const LvHook END_ALWAYS[] = {
    LV_HOOK(streamAnimFlush), LV_HOOK(cloudLevelEnd),    LV_HOOK(chrLevelEnd2),   LV_HOOK(waterLevelEnd),
    LV_HOOK(pickupLevelEnd),  LV_HOOK(chrLevelEnd),      LV_HOOK(propLevelEnd),   LV_HOOK(cutsceneLevelEnd),
    LV_HOOK_AS("fxobjLevelEnd", fxObjLevelEnd),   LV_HOOK(flareLevelEnd),    LV_HOOK(soundLevelEnd),  LV_HOOK(frontendLevelEnd),
    LV_HOOK(packfileCloseLevelFiles), LV_HOOK(memDynamicEnd), LV_HOOK(memEnd),
};

}  // namespace

// Replaces the earlier function, if there was one; passing null turns tracing off.
void lvSetTrace(LvTraceFn fn) { s_trace = fn; }
// For calls made directly rather than from a table, so that they appear in the trace in their true
// place.
void lvTrace(const char* hook) {
    if (s_trace) s_trace(hook);
}

// Any level number other than the three named ones counts as a story level, so the special levels
// take the story branches unless a caller tests for them first.
LvKind lvKind() {
    switch (g_gameRunningLevel) {
    case LEVEL_MENUS: return LVKIND_MENUS;
    case LEVEL_BOOT: return LVKIND_BOOT;
    case LEVEL_CREDITS: return LVKIND_CREDITS;
    default: return LVKIND_STORY;
    }
}

// Reads the setup flags. lvResetAfter decides by g_gamePlayMode instead, so a change to one of
// these does not by itself carry over to the other.
i32 lvIsCutsceneMode() { return (g_gameSetupCurrent.flags & GAMESETUP_FLAG_CUTSCENE) ? 1 : 0; }

// Negative counts become 0 before the cast; otherwise -1 would turn into 4294967295 players.
u32 lvGetNumPlayers() { return g_gameRunningPlayers > 0 ? static_cast<u32>(g_gameRunningPlayers) : 0; }

void lvResetBefore() {
    // A new level: the last level's memory has been freed, so has its data file.
    lvDescriptorInvalidate();
    // The descriptor is dropped before the first hook, so that no hook can read one whose data
    // file is gone.
    lvRun(RESET_BEFORE);
}
// Called as a hook from inside RESET_BEFORE. A caller of lvResetBefore has thereby run it already.
void lvResetBeforeModules() { lvRun(RESET_BEFORE_MODULES); }

void lvPreload() {
    lvRun(PRELOAD_ALWAYS);
    switch (lvKind()) {
    case LVKIND_STORY: lvRun(PRELOAD_STORY); break;
    case LVKIND_MENUS: lvRun(PRELOAD_MENUS); break;
    case LVKIND_BOOT: lvRun(PRELOAD_BOOT); break;
    case LVKIND_CREDITS: break;
    }
}

void lvResetAfter() {
    lvRun(RESET_AFTER_ALWAYS);
    switch (lvKind()) {
    case LVKIND_STORY:
        // Only story levels look at the play mode; the other kinds have one table each.
        if (g_gamePlayMode == PLAYMODE_CUTSCENE) lvRun(RESET_AFTER_CUTSCENE);
        else lvRun(RESET_AFTER_STORY);
        break;
    case LVKIND_CREDITS: lvRun(RESET_AFTER_CREDITS); break;
    case LVKIND_BOOT: lvRun(RESET_AFTER_BOOT); break;
    case LVKIND_MENUS: lvRun(RESET_AFTER_MENUS); break;
    }
}

// A new level and a restart need the same setup, so this simply forwards.
void lvLevelSetupReset() { lvLevelSetupRestart(); }
void lvLevelSetupRestart() { lvRun(LEVEL_SETUP); }

void lvRestartBefore() { lvRun(RESTART_BEFORE); }
// Called as a hook from inside RESTART_BEFORE, so it is already part of lvRestartBefore.
void lvRestartBeforeModules() { lvRun(RESTART_BEFORE_MODULES); }

// The play mode is read again at several points: by conditions in the head, by the choice below
// and by the tail. It has to stay the same throughout, or the head could restart what the next
// table expects to be reset.
void lvRestartAfter() {
    lvRun(RESTART_AFTER_HEAD);
    if (g_gamePlayMode == PLAYMODE_RELOAD) lvRun(RESTART_AFTER_RELOAD);
    else lvRun(RESTART_AFTER_RESTART);
    lvRun(RESTART_AFTER_TAIL);
}

// Rebuilds the three lists from the present props. Nothing is added to old contents, so it can be
// called as often as needed.
void lvRecalcSpecialWallsInLevel() {
    LvSpecialWalls& w = g_lvSpecialWalls;
    // Only the counts are cleared. Old pointers stay in the arrays beyond them, so readers must go
    // by the counts and not look for a null entry.
    w.countA = w.countB = w.countC = 0;
    PropRecord* props = propGetArray();
    const i32 count = propGetCount();
    for (i32 i = 0; i < count; ++i) {
        const PropRecord& p = props[i];
        // Other prop types and rooms without sub-objects contribute nothing.
        if (p.type != PROP_TYPE_ROOM || !p.subObjects) continue;
        for (i32 k = 0; k < p.subObjectCount; ++k) {
            PropSubObject* s = p.subObjects[k];
            // The array may have gaps, so a null entry is passed over and the loop goes on.
            if (!s) continue;
            // An entry past a list's capacity is dropped; the count stays at the capacity.
            if (s->flags & 0x20) {
                // The first matching test wins and a sub-object joins one list at most. Flags of
                // 0x28 hold both 0x20 and 0x8 and go to this list; if it is full, the entry is not
                // offered to the next one.
                if (w.countA < LV_WALLS_A) w.a[w.countA++] = s;
            } else if (s->flags & 0x8) {
                if (w.countB < LV_WALLS_B) w.b[w.countB++] = s;
            } else if (s->flags & 0x180) {
                // Either bit is enough: 0x80, 0x100 or both give a non-zero result.
                if (w.countC < LV_WALLS_C) w.c[w.countC++] = s;
            }
        }
    }
}

void lvEarlyUpdate() {
    lvRun(EARLY_ALWAYS);
    switch (lvKind()) {
    case LVKIND_STORY:
        if (lvIsCutsceneMode()) lvRun(EARLY_CUTSCENE);
        else lvRun(EARLY_STORY);
        break;
    case LVKIND_CREDITS: lvRun(EARLY_CREDITS); break;
    case LVKIND_MENUS: lvRun(EARLY_MENUS); break;
    case LVKIND_BOOT: break;
    }
}

void lvModuleUpdate() { lvRun(MODULE_UPDATE); }

void lvCameraUpdate() {
    viewportOfCameraCurrent();
    // This level gets its viewport selected and nothing more; the same early exit stands in
    // lvPlayerUpdate.
    if (g_gameRunningLevel == LEVEL_SPECIAL2) return;
    lvTrace("camUpdate");
    camUpdate();
    // Boot and credits move their camera but have no visibility update.
    if (lvKind() == LVKIND_BOOT || lvKind() == LVKIND_CREDITS) return;
    lvTrace("bgVisibilityUpdate");
    bgVisibilityUpdate();
}

void lvPlayerUpdate() {
    PlayerRecord* p = currentPlayer;
    if (!p) return;
    const i32 level = g_gameRunningLevel;
    // A negative number marks a record that gets only its own tick and the gun tick: no input
    // selection, camera, menu or HUD.
    if (p->playerNum < 0) {
        // A range test, so it relies on the order of the level constants and also covers any
        // number lying between them.
        if (level >= LEVEL_MENUS && level <= LEVEL_CREDITS) return;
        lvTrace("playerTick");
        playerTick();
        lvTrace("gunPlayerUpdate");
        gunPlayerTick();
        return;
    }
    // The controller is selected before the menu and player code below, so that what they read
    // comes from this player.
    frontendInputSelect(static_cast<u32>(p->controller));
    viewportOfCameraCurrent();
    if (level == LEVEL_SPECIAL2) return;
    if (lvKind() == LVKIND_BOOT || lvKind() == LVKIND_CREDITS) {
        lvTrace("camUpdate");
        camUpdate();
        return;
    }
    // Only the player on controller 0 can work these menu buttons.
    if (p->controller == 0) {
        lvTrace("ingamemenuButtons");
        ingamemenuButtons();
    }
    // The pause, menu and input steps run for the active player alone, so with several players
    // they happen once and not once each. The pause button is looked at first, which lets the menu
    // update see its effect in the same tick.
    if (p == playerGetActive()) {
        lvTrace("lvPauseButton");
        lvPauseButton();
        lvTrace("ingamemenuUpdate");
        ingamemenuUpdate();
        lvTrace("ingamemenuTakeInput");
        ingamemenuTakeInput();
    }
    // The camera follows the player tick and held props, so it works from this tick's positions;
    // the gun follows the camera for the same reason.
    static const LvHook PLAYER[] = {
        LV_HOOK(playerTick), LV_HOOK(playerUpdateHeldProps), LV_HOOK(camUpdate), LV_HOOK_AS("gunPlayerUpdate", gunPlayerTick),
        LV_HOOK_AS("markPlayerUpdate", markOverlaySpin),
    };
    lvRun(PLAYER);
    // Tested after the table has run, so a camera set or dropped by one of its hooks counts.
    if (currentCamera) {
        lvTrace("hudUpdate");
        hudUpdate();
    }
    // Uses the record fetched at the start, even if a hook has changed currentPlayer since.
    if (p->view) {
        lvTrace("bgVisibilityUpdate");
        bgVisibilityUpdate();
    }
}

void lvLateUpdate() {
    viewportOfCameraCurrent();
    switch (lvKind()) {
    case LVKIND_STORY:
        lvRun(LATE_BG);
        if (lvIsCutsceneMode()) lvRun(LATE_FRONTEND);
        else lvRun(LATE_STORY_PLAY);
        break;
    case LVKIND_CREDITS: lvRun(LATE_CREDITS); break;
    case LVKIND_BOOT: lvRun(LATE_BOOT); break;
    case LVKIND_MENUS:
        lvRun(LATE_BG);
        lvRun(LATE_FRONTEND);
        break;
    }
}

void lvDrawPrePass() {
    // A level that is neither a play level nor in cutscene mode has no pre-pass.
    if (gameIsPlayLevel()) lvRun(PREPASS_PLAY);
    else if (lvIsCutsceneMode()) lvRun(PREPASS_CUTSCENE);
}

void lvDrawAll() {
    // Cameras 0 to 3 select the input of the same number. For higher indexes the last selection
    // stays.
    if (currentCamera && currentCamera->index < 4) frontendInputSelect(static_cast<u32>(currentCamera->index));
    // Only camera 0 advances the pulse; otherwise it would run faster with each extra view drawn
    // in a frame.
    if (currentCamera && currentCamera->index == 0) guiUpdatePulse();
    switch (lvKind()) {
    case LVKIND_STORY:
        lvRun(DRAW_STORY_START);
        if (lvIsCutsceneMode()) lvRun(DRAW_CUTSCENE);
        else lvRun(DRAW_PLAY);
        break;
    case LVKIND_CREDITS: lvRun(DRAW_CREDITS); break;
    case LVKIND_BOOT: lvRun(DRAW_BOOT); break;
    case LVKIND_MENUS:
        lvRun(DRAW_STORY_START);
        lvRun(DRAW_MENUS);
        break;
    }
}

void lvDrawOverlays() {
    if (currentCamera && currentCamera->index < 4) frontendInputSelect(static_cast<u32>(currentCamera->index));
    const i32 level = g_gameRunningLevel;
    // Levels above LEVEL_SPECIAL, apart from the menus, skip this block and get only the
    // information device's overlay.
    if (level == LEVEL_MENUS || level <= LEVEL_SPECIAL) {
        lvTrace("screenfxDrawOverlay");
        screenfxDrawOverlay();
        // The HUD needs a play level outside cutscene mode and a player's camera. With no camera
        // the flags read 0 and it is left out.
        if (level <= LEVEL_SPECIAL && !lvIsCutsceneMode() && (camFlags() & CAM_FLAG_PLAYER)) {
            lvTrace("hudDraw");
            hudDraw();
            lvTrace("vmDrawOverlay");
            vmDrawOverlay();
        }
    }
    lvTrace("pdaDrawOverlay");
    pdaDrawOverlay();
}

void lvDrawHud() {
    const i32 state = g_gameState;
    // The menus and these states show neither the HUD nor the loading overlay.
    if (g_gameRunningLevel == LEVEL_MENUS || state == 3 || state == 4 || state == GAME_STATE_FADING) return;
    // In these two states the loading overlay takes the place of the HUD, hence the return.
    if (state == GAME_STATE_BUILD || state == GAME_STATE_COUNTDOWN) {
        lvTrace("guiDrawLoadingOverlay");
        guiDrawLoadingOverlay(1.0f);
        return;
    }
    lvTrace("hudDrawScreen");
    hudDrawScreen();
}

// The kind's own tables run first, because END_ALWAYS closes the level files and ends its memory.
void lvEnd() {
    switch (lvKind()) {
    case LVKIND_STORY: lvRun(END_STORY); break;
    case LVKIND_MENUS:
        lvRun(END_STORY);
        lvRun(END_MENUS_TAIL);
        break;
    case LVKIND_CREDITS: lvRun(END_CREDITS); break;
    case LVKIND_BOOT: lvRun(END_BOOT); break;
    }
    lvRun(END_ALWAYS);
}
