/*
 * Draws the current camera's view in separate passes for world, overlays, menus and full-screen
 * tint, and runs one extra camera whose image goes to a texture and appears as a picture in the
 * corner. The passes take their camera from currentCamera, so it has to be set before they run.
 * The extra camera lives in file-level state: it is allocated disabled, enabled with a time in
 * seconds, counted down by camRemoteViewTick, and drawn by camDrawRemoteView from that same timer.
 * camRemoteViewSetup has to succeed first; without a camera the control calls do nothing.
 */
#include "camera/camera.h"

#include "camera/camint.h"
#include "core/time.h"
#include "frontend/frontend.h"
#include "game/game.h"
#include "hud/ingamemenu.h"
#include "hud/pda.h"
#include "lv/lv.h"
#include "lv/lvdesc.h"
#include "platform/win32_dl.h"
#include "platform/win32_em.h"
#include "player/player.h"
#include "props/prop.h"
#include "vm/vm.h"
#include "weapon/shotlight.h"

// Applied when the remote camera is allocated, so it holds a setup before camRemoteViewStart
// brings the real one.
CameraSetup g_camRemoteSetup = {3, CAMSETUP_CUT_PAIR, {}, {}, {}, {}, {}, 0, 0, {}};

namespace {
CameraRecord* s_remote;
i32 s_remoteTexture = -1;
// Full length of the present showing in seconds; the opening half second is measured back from it.
// Zero means the tick leaves the enable flag alone.
f32 s_duration;
// Seconds left. Above 0 the picture is drawn; at 0 or below the view counts as free.
f32 s_timer;
f32 s_cornerX, s_cornerY;

constexpr i32 REMOTE_SIZE = 256;
constexpr i32 REMOTE_PICTURE = 164;

bool usable(const CameraRecord* cam) { return cam && (cam->flags & CAM_FLAG_ENABLED); }

// The character a first-person view looks out of, null for any other view.
PropRecord* viewerOf(const CameraRecord* cam) {
    if (!(cam->flags & CAM_FLAG_SNAP)) return nullptr;
    for (i32 i = 0; i < playerGetCount(); ++i)
        if (PlayerRecord* p = playerGet(i); p && p->view.get() == cam) return p->chrProp.get();
    return nullptr;
}

}  // namespace

// ---- The three passes ----

void camDrawView() {
    CameraRecord* cam = currentCamera;
    if (!usable(cam)) return;
    dlSetRenderTarget((cam->flags & CAM_FLAG_TEXTURE) ? cam->renderTexture : -1);
    viewSetCurrent(&cam->viewport);
    viewApplyCurrent();
    dlSetDepthMode(1);
    const Viewport& v = cam->viewport;
    dlSetScissor(v.x0, v.y0, v.x1, v.y1);
    const u32 clear = lvGetSkyClearColour();
    // The low byte is ignored: 0x000000FF skips the clear, 0x010000FF performs it.
    if (clear & 0xFFFFFF00u) dlClearColourRect(v.x0, v.y0, v.x1, v.y1, clear);
    dlSetDepthMode(4);
    dlSetProjection(cam->projection);
    // What sticks to the viewer is hidden with it.
    PropRecord* viewer = viewerOf(cam);
    constexpr u32 HIDE_IN_VIEW = 0x40000000u;
    // Set just for the span of lvDrawAll. Left on, it would carry over into the views of other
    // cameras, where this character should appear.
    if (viewer) viewer->mirrorModes |= HIDE_IN_VIEW;
    shotHideStuckInView(viewer);
    lvDrawAll();
    if (viewer) viewer->mirrorModes &= ~HIDE_IN_VIEW;
    shotHideStuckInView(nullptr);
    if (cam->flags & CAM_FLAG_TEXTURE) {
        // The hook runs after the level is drawn and ahead of the depth clear below.
        if (cam->drawHook) cam->drawHook();
        dlSetDepthMode(1);
        i32 w = REMOTE_SIZE, h = REMOTE_SIZE;
        if (const TextureEntry* e = emGetEntry(cam->renderTexture)) {
            w = e->allocWidth;
            h = e->allocHeight;
        }
        dlClearDepthRect(0, 0, w + 1, h + 1);
    }
}

void camDrawOverlays() {
    CameraRecord* cam = currentCamera;
    // A view that renders to a texture gets no overlays, so they do not end up inside the remote
    // picture.
    if (!usable(cam) || (cam->flags & CAM_FLAG_TEXTURE)) return;
    viewSetCurrent(&cam->viewport);
    viewApplyCurrent();
    dlSetScissor(cam->viewport.x0, cam->viewport.y0, cam->viewport.x1, cam->viewport.y1);
    lvDrawOverlays();
}

void camDrawMenus() {
    CameraRecord* cam = currentCamera;
    if (!usable(cam)) return;
    // The drawing calls below take no camera, so the input has to be switched to this view's index
    // first.
    frontendInputSelect(static_cast<u32>(cam->index));
    ingamemenuDraw();
    frontendDrawScreens();
    ingamemenuDrawLayer2();
}

// The camera's own overlay in each view's HUD pass is the remote view's picture.
void camDrawOverlay() { camDrawRemoteView(); }

// The setup's two tints over the whole screen. A colour's four bytes (R, G, B, A in memory)
// read as one little-endian word are the drawing's console order.
void camDrawTint() {
    const CameraRecord* cam = currentCamera;
    if (!cam || !cam->setup) return;
    const CameraSetup* s = cam->setup;
    const f32 w = static_cast<f32>(dlScreenWidth()), h = static_cast<f32>(dlScreenHeight());
    // Entries 0 and 1 are top and bottom of the first gradient, 2 and 3 of the second, each pair
    // with its own blend mode. One zero colour still draws, as a fade; a pair is skipped when both
    // are zero.
    for (i32 pair = 0; pair < 2; ++pair) {
        const u32 top = s->tint[2 * pair], bottom = s->tint[2 * pair + 1];
        if (top == 0 && bottom == 0) continue;
        const i32 depth = dlSetDepthMode(0);
        const i32 blend = dlSetBlendMode(pair == 0 ? 1 : 2);
        dlDrawRectGradF(0.0f, 0.0f, w, h, top, top, bottom, bottom);
        dlSetBlendMode(blend);
        dlSetDepthMode(depth);
    }
}

// ---- The remote view ----

void camRemoteViewForget() {
    // The pointer is dropped without releasing the record.
    s_remote = nullptr;
    s_remoteTexture = -1;
    s_duration = 0.0f;
    s_timer = 0.0f;
    // 184 is the 164 pixel picture plus a margin of 20: on a 640 wide screen x is 456 and the
    // picture ends at 620. The corner is worked out here and not again when the screen size
    // changes.
    s_cornerX = static_cast<f32>(dlScreenWidth() - 184);
    s_cornerY = static_cast<f32>(dlScreenHeight() - 184);
}

// Allocates once; with a camera already held, a further call just zeroes the times. A cutscene
// game gets no remote camera.
void camRemoteViewSetup() {
    if (!s_remote && !(g_gameSetupCurrent.flags & GAMESETUP_FLAG_CUTSCENE)) {
        if (CameraRecord* cam = camAlloc(0)) {
            s_remote = cam;
            camSetMode(cam, 3);
            camApplySetup(cam, &g_camRemoteSetup, nullptr);
            cam->flags &= ~CAM_FLAG_ENABLED;
            // The level views' depths, device depths 65534 to 2^23 (in units of 2^-23): the
            // full view's base is already 8355841 above the level views' -32767.
            const f32 base = g_viewFull.depthBase;
            viewSetDepth(&cam->viewport, base, -base, 256.0f);
            emCreateCameraTexture(REMOTE_SIZE, REMOTE_SIZE, &cam->flags, &cam->renderTexture, &cam->viewport,
                                  &s_remoteTexture);
        }
    }
    s_duration = 0.0f;
    s_timer = 0.0f;
}

u32 camRemoteViewExists() { return s_remote ? 1 : 0; }
u32 camRemoteViewIsFree() { return s_remote && s_timer <= 0.0f ? 1 : 0; }

// Gives way to a showing in progress, where camRemoteViewStart replaces it.
void camRemoteViewShow(CameraSetup* setup, f32 seconds, PropRecord* target) {
    if (camRemoteViewIsFree()) camRemoteViewStart(setup, seconds, target);
}

void camRemoteViewStart(CameraSetup* setup, f32 seconds, PropRecord* target) {
    if (!s_remote) return;
    camApplySetup(s_remote, setup, target);
    s_remote->flags |= CAM_FLAG_ENABLED;
    s_duration = s_timer = seconds;
    // Hooks from the last showing are dropped, so a caller has to install its own after this call,
    // not before.
    s_remote->drawHook = nullptr;
    s_remote->overlayHook = nullptr;
}

void camRemoteViewReset() {
    if (!s_remote) return;
    s_remote->drawHook = nullptr;
    s_remote->overlayHook = nullptr;
    s_timer = -1.0f;
    s_remote->flags &= ~CAM_FLAG_ENABLED;
}

// Clearing comes before setting, so a bit named in both ends up set.
void camRemoteViewSetFlags(u32 clear, u32 set) {
    if (s_remote) s_remote->flags = (s_remote->flags & ~clear) | set;
}
void camRemoteViewSetDrawHook(CamDrawHookFn fn) {
    if (s_remote) s_remote->drawHook = fn;
}
void camRemoteViewSetOverlayHook(CamOverlayHookFn fn) {
    if (s_remote) s_remote->overlayHook = fn;
}
void camRemoteViewSetFov(f32 degrees) {
    if (s_remote) s_remote->fov = degrees;
}
i32 camRemoteViewGetTexture() { return s_remoteTexture; }
CameraRecord* camRemoteViewGet() { return s_remote; }
f32 camRemoteViewTimer() { return s_timer; }

void camRemoteViewTick() {
    // Has to run ahead of the test below, since the cutscene clock advances even without a remote
    // camera.
    camCutsceneClockTick();
    if (!s_remote) return;
    // Ticks are sixtieths of a second: 30 of them take off 0.5. A negative count takes off
    // nothing.
    s_timer -= static_cast<f32>(gameTicks > 0 ? gameTicks : 0) / 60.0f;
    if (s_timer < 0.0f) {
        s_timer = 0.0f;
        if (s_duration > 0.0f) s_remote->flags &= ~CAM_FLAG_ENABLED;
    }
}

void camDrawRemoteView() {
    if (g_gameSetupCurrent.result & 0x1C000u) return;
    if (ingamemenuIsBlocking() || pdaIsOpen() || vmIsCutsceneRunning()) return;
    if (!s_remote || !(s_timer > 0.0f) || !s_remote->setup || (s_remote->setup->flags & CAMSETUP_NO_REMOTE_PICTURE))
        return;
    const bool opening = s_timer > s_duration - 0.5f;
    // Runs from 0 to 1 over the first half second: with a duration of 4 and 3.75 left it is 1 - 2
    // * 0.25 = 0.5, a picture 82 pixels high.
    const f32 openFraction = 1.0f - 2.0f * (s_timer - (s_duration - 0.5f));
    if (s_remote->overlayHook) {
        // The hook gets the fade first and the opening second. Closing is tested first, so in a
        // showing shorter than a second it wins where the two overlap.
        if (s_timer < 0.5f) s_remote->overlayHook(2.0f * s_timer, 1.0f);
        else if (opening) s_remote->overlayHook(1.0f, openFraction);
        else s_remote->overlayHook(1.0f, 1.0f);
        return;
    }
    const i32 alpha = s_timer < 0.5f ? static_cast<i32>(2.0f * s_timer * 127.0f) : 127;
    const i32 height = opening ? static_cast<i32>(openFraction * REMOTE_PICTURE) : REMOTE_PICTURE;
    dlSetScissor(0, 0, dlScreenWidth(), dlScreenHeight());
    dlSetDepthMode(0);
    dlSetTexture(s_remoteTexture);
    const i32 x = static_cast<i32>(s_cornerX), y = static_cast<i32>(s_cornerY);
    dlSetBlendMode(1);
    // A backing two pixels larger on each side, drawn first so that the picture leaves it visible
    // as a frame.
    dlDrawRect(x - 2, y - 2, x + REMOTE_PICTURE + 2, y + height + 2, static_cast<u32>(alpha));
    i32 w = REMOTE_SIZE, h = REMOTE_SIZE;
    if (const TextureEntry* e = emGetEntry(s_remoteTexture)) {
        w = e->allocWidth;
        h = e->allocHeight;
    }
    dlSetBlendAlpha(alpha);
    dlSetBlendMode(15);
    // Texture coordinates are in sixteenths, 256 becoming 4096; a side of 2048 would no longer fit
    // an i16. The whole texture is mapped at any height, so opening stretches the picture instead
    // of uncovering it.
    dlDrawVavRect(x, y, x + REMOTE_PICTURE, y + height, 0, 0, static_cast<i16>(w * 16), static_cast<i16>(h * 16),
                  0x7F7F7F7Fu);
}
