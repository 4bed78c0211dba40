// The game's side of the hooks that core and the platform declare: core reads the game's
// clocks, camera, players and profile, and tells the models, music, sounds and guns, only
// through these; the frame driver releases the model drawing's meshes through one.
// They are filled in before main, so every program that holds the game has them.
#include "core/ctrlhooks.h"
#include "core/gui.h"
#include "core/preload.h"
#include "core/time.h"
#include "core/util.h"
#include "core/view.h"
#include "platform/win32_frame.h"
#include "platform/win32_mesh.h"

#include "boss/boss.h"
#include "camera/camera.h"
#include "game/game.h"
#include "game/stats.h"
#include "lv/lv.h"
#include "model/obtexture.h"
#include "sound/music.h"
#include "sound/sound.h"
#include "vm/vm.h"
#include "weapon/gun.h"

namespace {

bool gameCutsceneRunning() { return vmIsCutsceneRunning() != 0; }
bool gameFastForwarding() { return bossIsFastForwarding() != 0; }

void gamePauseChanged(i32 paused) {
    if (paused != 0) {
        musicFadeTo(1, 0.4f, 0.08f);
        soundPauseAll();
    } else {
        musicFadeTo(1, 1.0f, 0.08f);
        soundResumeAll();
    }
}

void gameUiSound(i32 sound) { soundPlay(sound); }

bool gameCurrentCamera(ViewCamera* out) {
    const CameraRecord* cam = currentCamera;
    if (!cam) return false;
    out->projection = cam->projection.get();
    out->view = cam->view.get();
    out->viewProjection = cam->viewProjection.get();
    out->cameraToWorld = cam->cameraToWorld.get();
    out->viewport = &cam->viewport;
    out->index = cam->index;
    out->flags = cam->flags;
    out->tanHalfFov = cam->tanHalfFov;
    out->effectScale = cam->effectScale;
    return true;
}

u32 gameGunCall(i32 message, PlayerGunHand* playerHand, ChrGunHand* hand, void* out) {
    return gunCallHandler(message, hand->gun, playerHand, hand, out);
}

}  // namespace

void gameHooksInstall() {
    timeHooks = {gameCutsceneRunning, gameFastForwarding, gamePauseChanged};
    ctrlHooks = {gameGetState, gameButtonHistory, gameInputTick, gameQuitLevel, statsGetProfileSettings};
    preloadHooks = {obPreparePreloadedModel, obSaveRestartModel, obPrepareRestartModel, obPreparePakModel,
                    musicPause, musicResume};
    viewHooks = {lvGetNumPlayers, gameCurrentCamera};
    guiHooks = {gameUiSound};
    utilGunCallHook = gameGunCall;
    g_frameReleaseMeshes = meshLevelRelease;
}

// Named by the link of every game program (CMakeLists.txt), so this file is always linked and
// the hooks are in place before main.
bool g_gameHooksInstalled = (gameHooksInstall(), true);
