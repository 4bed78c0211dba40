// The frame loop: one tick (update, then draw) per frame, more while a script cutscene is
// skipped, with the current player and camera set before every call.
#include "boss/boss.h"

#include "anim/streamanim.h"
#include "camera/camera.h"
#include "character/chr.h"
#include "core/ctrl.h"
#include "core/file.h"
#include "core/font.h"
#include "core/mem.h"
#include "core/rtpaint.h"
#include "core/time.h"
#include "core/view.h"
#include "game/game.h"
#include "hud/hud.h"
#include "hud/ingamemenu.h"
#include "lv/lv.h"
#include "platform/win32_dl.h"
#include "platform/win32_em.h"
#include "platform/win32_flare.h"
#include "player/player.h"
#include "vm/vm.h"

// Counts every tick, including those that draw nothing, so it can run ahead of the number of
// frames.
u32 g_bossTickCount;

namespace {

// bossCheckSkip gives both flags the same value, but they serve different readers: s_extraTick
// drives the loop and suppresses drawing, while s_fastForward is only reported. A test can
// therefore raise the latter without changing how frames run.
u32 s_fastForward;
u32 s_extraTick;

constexpr u32 SPLIT_FRAME_COLOUR = 0x0000007F;  // RGBA
constexpr i64 SKIP_RUN_REAL_TICKS = 30;

bool cutsceneMode() { return (g_gameSetupCurrent.flags & GAMESETUP_FLAG_CUTSCENE) != 0; }

CameraRecord* camAt(i32 i) { return camGetArray() + i; }

// The per-player passes run with the record's own view: none for a record without one.
CameraRecord* ownView(const PlayerRecord* p) { return p ? p->view.get() : nullptr; }

// Many calls below take no arguments and are preceded by this, so player and camera are switched
// together to avoid pairing one with the other's leftover.
void setCurrent(PlayerRecord* player, CameraRecord* camera) {
    currentPlayer = player;
    currentCamera = camera;
}

// The simulation half of a tick, run even when nothing is drawn. Cutscene mode has no current
// player and uses camera 0 if there is one; otherwise the active player and its view are set.
void updateHalf() {
    if (cutsceneMode()) {
        setCurrent(nullptr, camGetCount() > 0 ? camAt(0) : nullptr);
    } else {
        PlayerRecord* active = playerGetActive();
        setCurrent(active, playerGetView(active));
    }
    profileFrame();
    viewSetCurrent(&g_viewFull);
    ctrlUpdate();
    fileStreamService();
    streamanimUpdate();
    const i32 players = static_cast<i32>(lvGetNumPlayers());
    // Rumble is set to 0 before the updates, so whatever wants it has to ask again in each tick.
    for (i32 i = 0; i < players; ++i) ctrlSetRumble(i, 0);
    memdbFlip();
    memsbFrameReset();
    rtpaintClear();
    lvEarlyUpdate();

    const i32 cameras = camGetCount();
    // Cleared on all cameras before the first one updates. The camera loops in drawHalf pass over
    // a camera without this flag, so one not updated in this tick is not drawn from its old state.
    for (i32 i = 0; i < cameras; ++i) camAt(i)->flags &= ~CAM_FLAG_UPDATED;
    for (i32 i = 0; i < cameras; ++i) {
        CameraRecord* cam = camAt(i);
        setCurrent(nullptr, cam);
        // In normal play this pass takes only enabled cameras that are not a player's; a cutscene
        // updates every camera, whatever its flags.
        const bool enabledOther = (cam->flags & CAM_FLAG_ENABLED) && !(cam->flags & CAM_FLAG_PLAYER);
        if (cutsceneMode() || enabledOther) lvCameraUpdate();
    }

    if (!cutsceneMode()) {
        playerFrameHandOver();
    }

    if (cutsceneMode()) {
        ingamemenuUpdate();
        ingamemenuTakeInput();
    } else {
        for (i32 i = 0; i < players; ++i) {
            PlayerRecord* p = playerGet(i);
            if (!p) continue;
            setCurrent(p, ownView(p));
            lvPlayerUpdate();
        }
        // The loop above leaves the last player current, so player 0 is made current again for the
        // work that follows.
        setCurrent(playerGet(0), playerGetView(nullptr));
        chrCopyPoseMatrices();
    }
    lvLateUpdate();
    flareFrameBegin();
}

void applyFullScreen() {
    viewSetCurrent(&g_viewFull);
    viewApplyCurrent();
    dlSetScissor(g_viewFull.x0, g_viewFull.y0, g_viewFull.x1, g_viewFull.y1);
}

// Draws four bars around each player's viewport. With x0 = 0 and x1 = 319, the left bar goes from
// -3 to 1 and the right one from 317 to 322; the scissor cuts what falls off the screen. The depth
// mode is put back at the end, the blend mode is not.
void drawSplitFrames(i32 players) {
    const i32 w = dlScreenWidth(), h = dlScreenHeight();
    const i32 depth = dlSetDepthMode(1);
    dlSetColourWriteMode(1);
    viewSetCurrent(&g_viewFull);
    viewApplyCurrent();
    dlSetScissor(0, 0, w - 1, h - 1);
    dlSetBlendMode(0);
    for (i32 i = 0; i < players; ++i) {
        const PlayerRecord* p = playerGet(i);
        const CameraRecord* view = ownView(p);
        if (!view) continue;
        const i32 x0 = view->viewport.x0, x1 = view->viewport.x1, y0 = view->viewport.y0, y1 = view->viewport.y1;
        dlDrawRect(x0 - 2, y0 - 1, x1 + 1, y0, SPLIT_FRAME_COLOUR);
        dlDrawRect(x0 - 2, y1 - 1, x1 + 1, y1 + 1, SPLIT_FRAME_COLOUR);
        dlDrawRect(x0 - 3, y0 - 1, x0 + 1, y1 + 1, SPLIT_FRAME_COLOUR);
        dlDrawRect(x1 - 2, y0 - 1, x1 + 3, y1 + 1, SPLIT_FRAME_COLOUR);
    }
    dlSetDepthMode(depth);
}

void drawHalf() {
    const i32 w = dlScreenWidth(), h = dlScreenHeight();
    dlSetScissor(0, 0, w, h);
    dlSetDepthMode(1);
    dlSetBlendMode(14);
    dlSetColourWriteMode(2);
    viewSetCurrent(&g_viewFull);
    viewSetRectCurrent(0, 0, w, h);
    viewSetDepthCurrent(VIEW_FULL_DEPTH_BASE, VIEW_FULL_DEPTH_RANGE, VIEW_FULL_DEPTH_SCALE);
    viewApplyCurrent();
    dlSetScissor(g_viewCurrent->x0, g_viewCurrent->y0, g_viewCurrent->x1, g_viewCurrent->y1);
    dlClearRect(0, 0, 0, w, h, 0);
    dlSetColourWriteMode(1);

    lvDrawPrePass();
    dlSetColourWriteMode(1);

    const i32 cameras = camGetCount();
    for (i32 i = 0; i < cameras; ++i) {
        CameraRecord* cam = camAt(i);
        const u32 f = cam->flags;
        // Cameras that render to a texture go first, so their images are done before the views
        // drawn to the back buffer.
        if ((f & CAM_FLAG_UPDATED) && !(f & CAM_FLAG_PLAYER) && (f & CAM_FLAG_TEXTURE)) {
            setCurrent(nullptr, cam);
            camDrawView();
        }
    }
    dlSetRenderTarget(-6);  // the back buffer
    dlSetScissor(0, 0, w, h);
    dlSetBlendMode(1);

    const i32 players = static_cast<i32>(lvGetNumPlayers());
    const bool menus = g_gameRunningLevel == LEVEL_MENUS;
    if (!cutsceneMode()) {
        for (i32 i = 0; i < players; ++i) {
            // On the menus level each pass draws player 0, whatever its index.
            PlayerRecord* p = menus ? playerGet(0) : playerGet(i);
            setCurrent(p, ownView(p));
            camDrawView();
            textSetFont(24);
        }
        drawSplitFrames(players);
    }

    for (i32 i = 0; i < cameras; ++i) {
        CameraRecord* cam = camAt(i);
        const u32 f = cam->flags;
        if ((f & CAM_FLAG_UPDATED) && !(f & (CAM_FLAG_PLAYER | CAM_FLAG_TEXTURE))) {
            // Only the camera changes here; currentPlayer stays as the earlier passes left it.
            currentCamera = cam;
            camDrawView();
        }
    }

    if (cutsceneMode()) {
        camDrawOverlays();
        camDrawMenus();
    } else {
        for (i32 i = 0; i < players; ++i) {
            PlayerRecord* p = playerGet(i);
            setCurrent(p, ownView(p));
            camDrawOverlays();
        }
        // A second loop, so that no player's overlays are drawn after another player's menus.
        for (i32 i = 0; i < players; ++i) {
            PlayerRecord* p = playerGet(i);
            setCurrent(p, ownView(p));
            camDrawMenus();
        }
        PlayerRecord* first = playerGet(0);
        setCurrent(first, ownView(first));
        hudDrawGlobal();
    }
    // The passes above worked with per-player views; the full screen is applied again before the
    // last HUD drawing.
    applyFullScreen();
    lvDrawHud();
}

}  // namespace

void bossFrame() {
    do {
        bossTick();
    } while (s_extraTick && g_gameLevelChange == 0);
    emCaptureBackBuffer(emScreenTexture(1));  // the previous-frame image, texture -5
    flareFrameEnd();
}

void bossTick() {
    ++g_bossTickCount;
    bossUpdateDraw();
    timeTickEnd();
    timeTickStart();
    // Comes last, so its answer governs the next tick: the tick that first sees a skip has already
    // drawn, and those after it only update.
    bossCheckSkip();
}

void bossUpdateDraw() {
    updateHalf();
    if (s_extraTick) return;
    drawHalf();
}

// A skip fast-forwards with extra ticks for 30 real ticks from the start of its current run
// (a start ahead of the clock ends it too); then a frame draws again.
void bossCheckSkip() {
    u32 on = 0;
    if (vmIsCutsceneRunning() && vmCutsceneSkipping()) {
        // With a start at 100, tick 130 still fast-forwards and 131 does not; a start at 140 seen
        // at 130 gives -10 and ends it as well.
        const i64 since = static_cast<i64>(realTicks) - vmCutsceneSkipTick();
        on = since >= 0 && since <= SKIP_RUN_REAL_TICKS ? 1 : 0;
    }
    s_fastForward = on;
    s_extraTick = on;
}

u32 bossIsFastForwarding() { return s_fastForward; }
// Lasts only until the next bossCheckSkip, which overwrites it.
void bossSetFastForwardForTest(u32 on) { s_fastForward = on; }
u32 bossIsExtraTick() { return s_extraTick; }

// Ends the catch-up at once, but the next check turns it on again if the script is still skipping
// within its 30 ticks.
void bossClearSkip() {
    s_fastForward = 0;
    s_extraTick = 0;
}
