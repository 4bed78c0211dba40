// Cameras of the level: the pool of 16 records, the current camera, creation, the
// per-frame update and the three view passes.
#pragma once
#include "core/maths.h"
#include "core/types.h"
#include "core/view.h"

struct CameraSetup;
struct PropRecord;

constexpr i32 CAM_POOL_SIZE = 16;

constexpr u32 CAM_FLAG_ENABLED = 0x1;
constexpr u32 CAM_FLAG_PLAYER = 0x2;
constexpr u32 CAM_FLAG_SNAP = 0x4;
constexpr u32 CAM_FLAG_TEXTURE = 0x8;      // draws into renderTexture
constexpr u32 CAM_FLAG_SCREEN = 0x10;
constexpr u32 CAM_FLAG_UPDATED = 0x20;     // set by every update, cleared at the start of each tick
constexpr u32 CAM_FLAG_SHADOWS = 0x4000;
constexpr u32 CAM_FLAG_IN_USE = 0x80000000u;

constexpr u32 CAM_MODE_FULLSCREEN = 16;

// The record's leading fields; the visibility, track and follow state after them belong to
// the camera update.
struct CameraRecord {
    Matrix4 matrices[8];
    i32 bufferIndex;
    Ptr32<Matrix4> projection;
    Ptr32<Matrix4> view;               // world to camera
    Ptr32<Matrix4> viewProjection;
    Ptr32<Matrix4> cameraToWorld;
    i32 index;                         // 0..15, fixed when the pool is made
    u32 mode;
    u32 flags;                         // CAM_FLAG_*
    i32 renderTexture;
    Viewport viewport;
    f32 effectScale;
    Ptr32<CameraSetup> setup;
    Ptr32<CameraSetup> previousSetup;
    Ptr32<CameraSetup> zoneSetup;
    Ptr32<CameraSetup> zoneSetupNext;
    Vector3 savedPosition;
    i32 savedRoom;
    Vector3 position;
    Vector3 previousPosition;
    Vector3 springVelocity;
    i32 room;
    i32 previousRoom;
    Ptr32<PropRecord> followObject;
    Ptr32<PropRecord> lookAtObject;
    u8 rest[4972 - 704];
};
static_assert(sizeof(CameraRecord) == 4972);
static_assert(offsetof(CameraRecord, viewport) == 548);
static_assert(offsetof(CameraRecord, followObject) == 696);

extern CameraRecord* currentCamera;  // the camera every per-frame call works on

void camMake();                       // new level: the pool from level memory, then camReset
void camReset();                      // new level and restart: no camera handed out
CameraRecord* camAlloc(u32 forPlayer);  // null when all 16 are in use
u32 camSetMode(CameraRecord* cam, u32 mode);
CameraRecord* camGetArray();
i32 camGetCount();                    // records handed out so far

void camUpdate();                     // the current camera
void camDrawView();
void camDrawOverlays();
void camDrawMenus();
void camDrawTint();
void camRemoteViewSetup();
void camRemoteViewTick();

// The screen changed size: every camera that draws to the screen (flag 8 clear)
// rebuilds its viewport record from the new screen.
void camScreenResized(i32 width, i32 height);
