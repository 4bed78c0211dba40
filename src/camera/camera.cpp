#include "camera/camera.h"

#include "bg/bg.h"
#include "camera/camzone.h"
#include "world/floor.h"

#include "core/mem.h"
#include "frontend/frontend.h"
#include "hud/ingamemenu.h"
#include "lv/lv.h"
#include "platform/win32_dl.h"

#include <cmath>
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
    cam->lookDirection = {0.0f, 0.0f, 1.0f};
    cam->lookAtPoint = {0.0f, 0.0f, 1.0f};
    cam->previousLookDirection = {0.0f, 0.0f, 1.0f};
    cam->up = {0.0f, 1.0f, 0.0f};
    cam->right = {1.0f, 0.0f, 0.0f};
    cam->tanHalfFov = cam->tanHalfFovX = 1.0f;
    cam->fov = cam->fovAlt = cam->zoomFov = cam->zoomFovMin = cam->zoomFovMax = 60.0f;
    cam->maxDepth = -1;
    for (CamRoomViewRect& r : cam->roomRects) r = {-1, 0, 0, -1, -1};
}

// The matrices of the eye and look direction: the view, a 60-degree projection over the
// camera's viewport, their product and the view's inverse.
void camBuildMatrices(CameraRecord* cam) {
    const Vector3& p = cam->position;
    const Vector3& d = cam->lookDirection;
    const f32 upY = std::fabs(d.y) > 0.999f ? 0.0f : 1.0f;
    mtxLookDir(cam->view, p.x, p.y, p.z, d.x, d.y, d.z, 0.0f, upY, 1.0f - upY);
    const f32 w = static_cast<f32>(cam->viewport.width > 0 ? cam->viewport.width : 1);
    const f32 h = static_cast<f32>(cam->viewport.height > 0 ? cam->viewport.height : 1);
    mtxPerspective(cam->projection, w / h, cam->fov * 0.017453292f, 0.15f, 1800.0f);
    mtxMul(cam->viewProjection, cam->view, cam->projection);
    mtxInverseAffine(cam->cameraToWorld, cam->view);
    cam->lookAtPoint = {p.x + d.x, p.y + d.y, p.z + d.z};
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

// Until the camera modes run, an update marks the camera as updated, so the frame loop
// draws it; a player camera without a setup takes the level's first camera zone; the eye
// stays where its setup put it, and the matrices follow it.
void camUpdate() {
    CameraRecord* cam = currentCamera;
    if (!cam) return;
    cam->flags |= CAM_FLAG_UPDATED;
    cam->effectScale = 1.0f;
    if (!cam->setup && (cam->flags & CAM_FLAG_PLAYER)) {
        if (CameraSetup* zone = camZoneFirstSetup()) camApplySetup(cam, zone, nullptr);
    }
    if (cam->room == 0) cam->room = cam->previousRoom;
    cam->previousPosition = cam->position;
    cam->previousLookDirection = cam->lookDirection;
    camBuildMatrices(cam);
}

void camPlaceAt(CameraRecord* cam, const Vector3* eye, i32 room) {
    if (!cam || !eye) return;
    cam->position = *eye;
    cam->previousPosition = *eye;
    cam->previousGoal = *eye;
    cam->motion[0] = cam->motion[1] = cam->motion[2] = 0.0f;
    if (room == 0) room = floorFindRoom(eye, 0.1f, 0.1f);
    cam->room = room;
    cam->previousRoom = room;
}

void camApplySetup(CameraRecord* cam, CameraSetup* setup, PropRecord*) {
    if (!cam || !setup) return;
    cam->previousSetup = cam->setup;
    cam->setup = setup;
    cam->mode = setup->mode;
    camPlaceAt(cam, &setup->point[0], 0);
    Vector3 d = {setup->look[0].x - setup->point[0].x, setup->look[0].y - setup->point[0].y,
                 setup->look[0].z - setup->point[0].z};
    const f32 len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (len > 1e-6f) cam->lookDirection = {d.x / len, d.y / len, d.z / len};
    camBuildMatrices(cam);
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
