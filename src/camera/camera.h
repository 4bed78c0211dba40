// Cameras of the level: the pool of 16 records and the current camera, the setups that
// place them, the per-frame update by mode, and the view passes with the remote view.
#pragma once
#include "core/maths.h"
#include "core/types.h"
#include "core/view.h"

struct PropRecord;
struct PlayerRecord;

// One camera shot; also the camera-zone record of the background level file, so the byte
// offsets are part of that format.
struct CameraSetup {
    u32 mode;
    u32 flags;                         // CAMSETUP_*
    Vector3 point[4];                  // 0x08
    Vector3 look[4];                   // 0x38
    Vector3 zone[4];                   // 0x68; mode 28: origin, end of the first edge, -, end of the second
    u32 tint[4];                       // 0x98: top and bottom of two full-screen tints, bytes R, G, B, A
    Ptr32<u8> table;                   // 0xA8: Bezier net (28) or track segments (17)
    i32 segmentCount;                  // mode 17
    i32 partCount;                     // room-part pairs that follow, at most 4
    u8 parts[4][2];                    // (room, part)
};
static_assert(sizeof(CameraSetup) == 188);
static_assert(offsetof(CameraSetup, look) == 0x38 && offsetof(CameraSetup, zone) == 0x68);
static_assert(offsetof(CameraSetup, tint) == 0x98 && offsetof(CameraSetup, table) == 0xA8);
static_assert(offsetof(CameraSetup, partCount) == 0xB0 && offsetof(CameraSetup, parts) == 0xB4);

constexpr u32 CAMSETUP_CUT_PAIR = 0x1;       // cut when the previous setup has it too
constexpr u32 CAMSETUP_LOOK_AT_TARGET = 0x80;
constexpr u32 CAMSETUP_NO_REMOTE_PICTURE = 0x200;
constexpr u32 CAMSETUP_ALWAYS_CUT = 0x400;
constexpr u32 CAMSETUP_REAPPLY = 0x800;
constexpr u32 CAMSETUP_NOT_A_ZONE = 0x1000;  // left out of zone searches and links
constexpr u32 CAMSETUP_LOOK_OFFSET = 0x2000; // mode 4: target position + look[0]
constexpr i32 CAMSETUP_MAX_PARTS = 4;

// A track (mode 17): 20-byte segments of 28-byte keys.
struct CamTrackKey {
    Vector3 position;
    Vector3 look;
    f32 rate;                          // progress per tick towards the next key
};
static_assert(sizeof(CamTrackKey) == 28);
struct CamTrackSegment {
    Ptr32<CamTrackKey> keys;
    i32 keyCount;
    f32 holdSeconds;                   // a one-key segment holds this long
    i32 captionText;                   // text id of the shot's caption, 0 none
    u32 endFlags;                      // first segment, bit 0: hold on the last key at the end
};
static_assert(sizeof(CamTrackSegment) == 20);
constexpr i32 CAM_TRACK_MAX_SEGMENTS = 64;
constexpr i32 CAM_TRACK_MAX_KEYS = 1024;

constexpr i32 CAM_POOL_SIZE = 16;
constexpr i32 CAM_BUILTIN_SETUPS = 10;

constexpr u32 CAM_FLAG_ENABLED = 0x1;
constexpr u32 CAM_FLAG_PLAYER = 0x2;
constexpr u32 CAM_FLAG_SNAP = 0x4;
constexpr u32 CAM_FLAG_TEXTURE = VIEW_CAMERA_TEXTURE;  // draws into renderTexture
constexpr u32 CAM_FLAG_SCREEN = VIEW_CAMERA_SCREEN;
constexpr u32 CAM_FLAG_UPDATED = 0x20;     // set by every update, cleared at the start of each tick
constexpr u32 CAM_FLAG_SHOW_FOLLOWED = 0x100;
constexpr u32 CAM_FLAG_HIDE_LOOKED_AT = 0x200;
constexpr u32 CAM_FLAG_HAS_PREVIOUS = 0x400;
constexpr u32 CAM_FLAG_INTO_AIM = 0x800;
constexpr u32 CAM_FLAG_FROM_AIM = 0x1000;
constexpr u32 CAM_FLAG_CUT_NEXT = 0x2000;
constexpr u32 CAM_FLAG_SHADOWS = 0x4000;
constexpr u32 CAM_FLAG_NO_SKY = 0x8000;
constexpr u32 CAM_FLAG_KEEP_FRAME = 0x10000;
constexpr u32 CAM_FLAG_OBJECT_VIEW = 0x20000;
constexpr u32 CAM_FLAG_ANIM_CUT = 0x80000;
constexpr u32 CAM_FLAG_PROJECTED = 0x100000;
constexpr u32 CAM_FLAG_FORCE_APPLY = 0x200000;
constexpr u32 CAM_FLAG_IN_USE = 0x80000000u;

constexpr u32 CAM_MODE_EYE = 0;
constexpr u32 CAM_MODE_FULLSCREEN = 16;
constexpr u32 CAM_MODE_TRACK = 17;
constexpr u32 CAM_MODE_AIM = 19;
constexpr u32 CAM_MODE_FOLLOW = 24;
constexpr u32 CAM_MODE_ANIMATION = 27;
constexpr u32 CAM_MODE_COUNT = 29;

constexpr u32 CAM_OVERRIDE_SCRIPTED = 1;
constexpr u32 CAM_OVERRIDE_CUTSCENE = 9;

constexpr f32 CAM_NEAR = 0.15f;
constexpr f32 CAM_FAR = 1800.0f;

constexpr i32 CAM_ROOM_SLOTS = 251;       // room numbers 0..250
constexpr i32 CAM_ROOM_LIST_MAX = 273;

// Where a camera's portal walk reached a room: the deepest walk level and the union of
// the screen rectangles it came through (pixels, x1 and y1 exclusive).
struct CamRoomViewRect {
    i32 depth;                         // -1: not reached this frame
    i16 x0, y0, x1, y1;
};
static_assert(sizeof(CamRoomViewRect) == 12);

typedef void (*CamDrawHookFn)();
typedef void (*CamOverlayHookFn)(f32 out, f32 in);

struct CameraRecord {
    Matrix4 matrices[8];               // projection, view, view-projection, camera-to-world; two buffers each
    i32 bufferIndex;                   // the buffer the next update writes
    Ptr32<Matrix4> projection;
    Ptr32<Matrix4> view;               // world to camera
    Ptr32<Matrix4> viewProjection;
    Ptr32<Matrix4> cameraToWorld;
    i32 index;                         // 0..15, fixed when the pool is made
    u32 mode;                          // 0..28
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
    i32 room;                          // 0 when none was found
    i32 previousRoom;
    Ptr32<PropRecord> followObject;
    Ptr32<PropRecord> lookAtObject;
    Vector3 zonePosition;
    i32 zoneRoom;
    f32 motion[6];                     // moving modes: velocity; follow modes: their tuning
    Vector3 previousGoal;
    Vector3 pivot;
    Vector3 goalVelocity;
    Vector3 savedLook;
    Vector3 lookAtPoint;
    Vector3 lookDirection;             // unit view direction
    Vector3 previousLookDirection;
    f32 tilt[2];                       // pitch and yaw: the view turns by -45 degrees times each
    f32 roll;                          // the up vector turns by 3 degrees times this
    Vector3 finalLookDirection;
    Vector3 up;
    Vector3 right;
    f32 tanHalfFov, tanHalfFovX;
    f32 fov, fovAlt, zoomFov, zoomFovMin, zoomFovMax;  // degrees
    f32 shakeTime, shakeAmplitude, shakeUpJitter;
    f32 kickBack, kickBackDecay, kickPitch, kickPitchDecay;
    f32 motionAmount;                  // 0..1
    // The portal walk's results for this camera (rooms 0..250).
    CamRoomViewRect roomRects[CAM_ROOM_SLOTS];
    i32 maxDepth;                      // -1 when the walk reached no room
    u8 roomVisible[CAM_ROOM_SLOTS];
    u8 pad4203;
    i16 roomListCount;
    i16 roomListVisible;
    i16 roomList[CAM_ROOM_LIST_MAX];
    u16 pad4754;
    Ptr32<void> skyState;              // null: the level has no sky layer per camera
    i32 trackSegment;
    Ptr32<CamTrackKey> trackKeys;
    i32 trackKeyCount;
    i32 trackKey;
    f32 trackT;                        // 0..1
    i32 trackViewIndex;
    i32 animTrack;
    f32 animTime;                      // seconds
    f32 followPitchTarget, followYawTarget, followPitch, followYaw;  // degrees
    f32 followDistance, followHeight;
    f32 frustum[6][4];                 // (a, b, c, d); inside where a x + b y + c z + d <= radius
    Fn32<CamDrawHookFn> drawHook;
    Ptr32<void> focusCharacter;
    Fn32<CamOverlayHookFn> overlayHook;
    Vector3 aimDirection;
    f32 pivotSlack;
    f32 coverLook[2];                  // the look offsets a player leaning out of cover gives
    u32 coverLookWord;
    Vector3 lookAxis;                  // first-person look: the axis the body leans along
    f32 leanAmount;                    // first-person look: -1 .. 1
    u8 lookFrozen;                     // the first-person look offsets are held at 0
    u8 followUnplaced;                 // the follow set-up has not placed the camera yet
    u8 setupLevelsPitch;               // the current set-up brings a first-person pitch back to level
    u8 rest[1];
};
static_assert(sizeof(CameraRecord) == 4972);
static_assert(offsetof(CameraRecord, viewport) == 548);
static_assert(offsetof(CameraRecord, followObject) == 696);
static_assert(offsetof(CameraRecord, lookDirection) == 804);
static_assert(offsetof(CameraRecord, roomRects) == 936);
static_assert(offsetof(CameraRecord, roomList) == 4208);
static_assert(offsetof(CameraRecord, skyState) == 4756);

extern CameraRecord* currentCamera;  // the camera every per-frame call works on

// ---- Pool and lifecycle ----
void camMake();                       // new level: the pool from level memory, then camReset
void camReset();                      // new level and restart: no camera handed out
CameraRecord* camAlloc(u32 forPlayer);  // null when all 16 are in use
CameraRecord* camGetArray();
i32 camGetCount();                    // records handed out so far
u32 camSetMode(CameraRecord* cam, u32 mode);  // returns the override
void camSetOverride(u32 mode);
u32 camGetOverride();
void camSetShake(CameraRecord* cam, f32 seconds, f32 amplitude, f32 upJitter);
void camStopShake(CameraRecord* cam);
void camShakeAll(f32 seconds, f32 amplitude, f32 upJitter);
void camSetKick(CameraRecord* cam, f32 back, f32 backDecay, f32 pitchDegrees, f32 pitchDecay);
void camStartAnimation(CameraRecord* cam, i32 track);
i32 camFrameTicks();
f32 camFrameTicksF();
void camSetProjection(f32 zNear, f32 zFar, f32 aspect, f32 fovDegrees);
void camComputeFrustum(CameraRecord* cam, f32 planes[6][4]);
u32 camSphereInFrustum(const f32* planes, const Vector3* centre, f32 radius, f32* depthOut);
f32 camZoomFraction(const CameraRecord* cam);
void camTargetPoint(PropRecord* obj, Vector3* out);
// The screen changed size: every screen camera rebuilds its viewport from the new screen.
void camScreenResized(i32 width, i32 height);

// ---- Per-frame update ----
void camUpdate();                     // the current camera
void camAnimCamerasTick();            // every animation camera's clock

// ---- Setups ----
void camApplySetup(CameraRecord* cam, CameraSetup* setup, PropRecord* target);
void camSetSetupIndex(CameraRecord* cam, u32 row, PropRecord* target);
CameraSetup* camSetupAddress(u32 row);
void camPlaceAt(CameraRecord* cam, const Vector3* eye, i32 room);
u32 camSetupNeedsCut(CameraRecord* cam);
u32 camSetZoneDrawBits(u32 bits);
u32 camGetZoneDrawWord();

// ---- Zone, rail and fixed cameras ----
void camZonePlace(const CameraSetup* s, const Vector3* target, Vector3* eyeOut, Vector3* lookOut);
void camZoneGoal(CameraRecord* cam, Vector3* eyeOut, Vector3* lookOut);
void camZoneParams(const CameraSetup* s, const Vector3* p, f32* a, f32* b);
u32 camLineIntersect2d(const Vector3* p0, const Vector3* p1, const Vector3* q0, const Vector3* q1, Vector3* out,
                       f32* s, f32* u);
i32 camMoveTowards(CameraRecord* cam, const Vector3* goal);
void camTurnTowards(CameraRecord* cam, const Vector3* wanted, i32 ticks);
void camZoneModeUpdate(CameraRecord* cam);   // modes 3, 4, 13, 14, 15 and 28

// ---- Aim camera (19) ----
void camAimUpdate(u32 snap);
void camAimOffset(Vector3* out, const Vector3* dir);
void camAimSmooth(Vector3* current, const Vector3* goal);
u32 camAimAvoidCharacters(const Vector3* pivot, Vector3* aim, Vector3* lookOut);

// ---- Follow camera (24) and eye transitions (25, 26) ----
void camSetFollowParams(CameraRecord* cam, f32 distance, f32 height, f32 distanceRate, f32 turnBase, f32 turnScale,
                        f32 springStiffness, f32 yawTarget, f32 pitchTarget, f32 extraYaw, f32 pitchKick);
// The player's aim camera (mode 24 through set-up 7): the same ten values in the same order.
void camSetAimParams(CameraRecord* cam, f32 distance, f32 height, f32 distanceRate, f32 turnBase, f32 turnScale,
                     f32 springStiffness, f32 yawTarget, f32 pitchTarget, f32 extraYaw, f32 pitchKick);
void camFollowUpdate();
void camEyeTransitionUpdate(Vector3* pivotOut);
f32 camPivotSlackUpdate();
// The follow camera's pivot moves 0.3 back along the body's facing while the player holds
// someone; the eye keeps out of the characters (the first one near it counts).
void camPivotBehindBody(Vector3* point);
void camFollowAvoidCharacters(Vector3* eye);

// ---- Track (17), animation (27) and cutscene cameras ----
void camTrackStartSegment(CameraRecord* cam);
void camTrackNextSegment(CameraRecord* cam);
void camTrackStep(Vector3* posOut, Vector3* lookOut);
void camTrackUpdate();
void camAnimUpdate(CameraRecord* cam);
void camCutsceneUpdate(CameraRecord* cam);
f32 camLensToFov(f32 lens);
// The intro cameras of the level (an array of setups): player i's view plays setup i, or
// the first when the list is shorter.
void camStartIntro(CameraSetup* setups, i32 count);
// The caption text id of the shot a track camera is on (its segment), 0 for none.
i32 camGetShotCaption(const CameraRecord* cam);
void camEndIntro();                   // every player's view back to the eye camera

// ---- Focus cameras and object views ----
u32 camFocusApply(CameraRecord* cam, CameraSetup* setup, PropRecord* object);
u32 camFocusUpdate();
void camFocusOnProp(PropRecord* object, u32 interactive, u32* event);
i32 camApplySetupAt(CameraRecord* cam, CameraSetup* setup, PropRecord* object, CamDrawHookFn hook);
void camViewObject(CameraRecord* cam, PropRecord* object, CamDrawHookFn hook);
void camReturnToPlayer(CameraRecord* cam, PlayerRecord* player);
u32 camReturnHookPending();
u32 camRunSetupHook();
u32 camIsViewing(CameraRecord* cam, PropRecord* object);
void camFreeFlyUpdate();
const Matrix4* camFreeFlyView();

// ---- View passes and the remote view ----
void camDrawView();
void camDrawOverlays();
void camDrawMenus();
void camDrawTint();
void camDrawOverlay();  // the camera's own screen overlay in each view's HUD pass
void camRemoteViewSetup();
u32 camRemoteViewExists();
u32 camRemoteViewIsFree();
void camRemoteViewShow(CameraSetup* setup, f32 seconds, PropRecord* target);
void camRemoteViewStart(CameraSetup* setup, f32 seconds, PropRecord* target);
void camRemoteViewReset();
void camRemoteViewSetFlags(u32 clear, u32 set);
void camRemoteViewSetDrawHook(CamDrawHookFn fn);
void camRemoteViewSetOverlayHook(CamOverlayHookFn fn);
void camRemoteViewSetFov(f32 degrees);
i32 camRemoteViewGetTexture();
CameraRecord* camRemoteViewGet();
void camRemoteViewTick();
void camDrawRemoteView();
f32 camRemoteViewTimer();
// Per-frame step of path-animated cameras (their time and cut flag); run by the props'
// early pass before anything is posed.
void camAnimatedStep();
