#include "camera/camera.h"

#include "core/mem.h"
#include "frontend/frontend.h"
#include "hud/ingamemenu.h"
#include "lv/lv.h"
#include "platform/win32_dl.h"

#include <cstring>

CameraRecord* currentCamera;

namespace {
CameraRecord* s_cameras;
i32 s_count;
u32 s_override;

void camSetUp(CameraRecord* cam) {
    for (Matrix4& m : cam->matrices) mtxIdentity(&m);
    cam->projection = &cam->matrices[0];
    cam->view = &cam->matrices[2];
    cam->viewProjection = &cam->matrices[4];
    cam->cameraToWorld = &cam->matrices[6];
    cam->bufferIndex = 1;
    cam->setup = nullptr;
    cam->previousSetup = nullptr;
    cam->zoneSetup = nullptr;
    cam->zoneSetupNext = nullptr;
    cam->followObject = nullptr;
    cam->lookAtObject = nullptr;
    cam->room = 0;
    cam->previousRoom = 0;
    cam->savedRoom = 0;
    cam->effectScale = 1.0f;
    cam->viewport = g_viewFull;
}

}  // namespace

void camMake() {
    s_cameras = static_cast<CameraRecord*>(memAlloc(sizeof(CameraRecord) * CAM_POOL_SIZE, MEM_LEVEL));
    std::memset(s_cameras, 0, sizeof(CameraRecord) * CAM_POOL_SIZE);
    for (i32 i = 0; i < CAM_POOL_SIZE; ++i) s_cameras[i].index = i;
    camReset();
}

void camReset() {
    s_count = 0;
    s_override = 0;
    currentCamera = nullptr;
}

CameraRecord* camAlloc(u32 forPlayer) {
    if (!s_cameras) return nullptr;
    CameraRecord* cam = nullptr;
    for (i32 i = s_count - 1; i >= 0 && !cam; --i)
        if (!(s_cameras[i].flags & CAM_FLAG_IN_USE)) cam = &s_cameras[i];
    if (!cam) {
        if (s_count >= CAM_POOL_SIZE) return nullptr;
        cam = &s_cameras[s_count++];
    }
    camSetUp(cam);
    cam->flags = forPlayer ? 0x80004013u : 0x80000011u;
    return cam;
}

u32 camSetMode(CameraRecord* cam, u32 mode) {
    cam->mode = mode;
    cam->flags |= CAM_FLAG_ENABLED;
    if (mode == 0 && s_override == 0) cam->flags |= CAM_FLAG_SNAP;
    else cam->flags &= ~CAM_FLAG_SNAP;
    return s_override;
}

CameraRecord* camGetArray() { return s_cameras; }
i32 camGetCount() { return s_count; }

// Until the camera modes run, an update only marks the camera as updated, so the frame
// loop draws it.
void camUpdate() {
    if (currentCamera) currentCamera->flags |= CAM_FLAG_UPDATED;
}

void camDrawView() {
    CameraRecord* cam = currentCamera;
    if (!cam || !(cam->flags & CAM_FLAG_ENABLED)) return;
    dlSetRenderTarget((cam->flags & CAM_FLAG_TEXTURE) ? cam->renderTexture : -1);
    viewSetCurrent(&cam->viewport);
    viewApplyCurrent();
    dlSetDepthMode(1);
    dlSetScissor(cam->viewport.x0, cam->viewport.y0, cam->viewport.x1, cam->viewport.y1);
    dlSetDepthMode(4);
    dlSetProjection(cam->projection);
    lvDrawAll();
}

void camDrawOverlays() {
    CameraRecord* cam = currentCamera;
    if (!cam || !(cam->flags & CAM_FLAG_ENABLED) || (cam->flags & CAM_FLAG_TEXTURE)) return;
    viewSetCurrent(&cam->viewport);
    viewApplyCurrent();
    dlSetScissor(cam->viewport.x0, cam->viewport.y0, cam->viewport.x1, cam->viewport.y1);
    lvDrawOverlays();
}

void camDrawMenus() {
    CameraRecord* cam = currentCamera;
    if (!cam || !(cam->flags & CAM_FLAG_ENABLED)) return;
    frontendInputSelect(static_cast<u32>(cam->index));
    ingamemenuDrawLayer1();
    frontendDrawScreens();
    ingamemenuDrawLayer2();
}

// No camera has a setup yet, so no setup tints the screen.
void camDrawTint() {}

// A level gets no remote view until cameras can render into textures.
void camRemoteViewSetup() {}
void camRemoteViewTick() {}

void camScreenResized(i32, i32) {}
