// Cameras of the level: the pool of 16 records, the current camera, creation, the
// per-frame update and the three view passes.
#pragma once
#include "core/maths.h"
#include "core/types.h"
#include "core/view.h"

struct PropRecord;

// One camera shot; also the camera-zone record of the background level file.
struct CameraSetup {
    u32 mode;
    u32 flags;
    Vector3 point[4];                  // 0x08
    Vector3 look[4];                   // 0x38
    Vector3 zone[4];                   // 0x68
    u32 tint[4];                       // 0x98
    Ptr32<u8> table;                   // 0xA8: an offset in the level file, relocated
    i32 segmentCount;
    i32 partCount;                     // room-part pairs that follow, at most 4
    u8 parts[4][2];
};
static_assert(sizeof(CameraSetup) == 188);
static_assert(offsetof(CameraSetup, table) == 0xA8);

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

constexpr i32 CAM_ROOM_SLOTS = 251;       // room numbers 0..250
constexpr i32 CAM_ROOM_LIST_MAX = 273;

// Where a camera's portal walk reached a room: the deepest walk level and the union of
// the screen rectangles it came through (pixels, x1 and y1 exclusive).
struct CamRoomViewRect {
    i32 depth;                         // -1: not reached this frame
    i16 x0, y0, x1, y1;
};
static_assert(sizeof(CamRoomViewRect) == 12);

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
    Vector3 zonePosition;
    i32 zoneRoom;
    f32 motion[6];
    Vector3 previousGoal;
    Vector3 pivot;
    Vector3 goalVelocity;
    Vector3 savedLook;
    Vector3 lookAtPoint;
    Vector3 lookDirection;             // unit view direction
    Vector3 previousLookDirection;
    f32 tilt[2];
    f32 roll;
    Vector3 finalLookDirection;
    Vector3 up;
    Vector3 right;
    f32 tanHalfFov, tanHalfFovX;
    f32 fov, fovAlt, zoomFov, zoomFovMin, zoomFovMax;
    f32 shakeTime, shakeAmplitude, shakeUpJitter;
    f32 kickBack, kickBackDecay, kickPitch, kickPitchDecay;
    f32 motionAmount;
    // The portal walk's results for this camera (rooms 0..250).
    CamRoomViewRect roomRects[CAM_ROOM_SLOTS];
    i32 maxDepth;                      // -1 when the walk reached no room
    u8 roomVisible[CAM_ROOM_SLOTS];
    u8 pad4203;
    i16 roomListCount;
    i16 roomListVisible;
    i16 roomList[CAM_ROOM_LIST_MAX];
    u8 rest[4972 - 4754];
};
static_assert(sizeof(CameraRecord) == 4972);
static_assert(offsetof(CameraRecord, viewport) == 548);
static_assert(offsetof(CameraRecord, followObject) == 696);
static_assert(offsetof(CameraRecord, lookDirection) == 804);
static_assert(offsetof(CameraRecord, roomRects) == 936);
static_assert(offsetof(CameraRecord, roomList) == 4208);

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

// Jumps the eye: position, previous position and goal; the room, or the room found under
// the eye when room is 0.
void camPlaceAt(CameraRecord* cam, const Vector3* eye, i32 room);
// Switches a camera to a setup. Until the camera modes run, a setup places the eye at its
// first point looking at its first look point.
void camApplySetup(CameraRecord* cam, CameraSetup* setup, PropRecord* target);
