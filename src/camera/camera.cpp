/*
 * Owns the level's camera pool and turns the current camera's mode into a pose, matrices and
 * frustum planes. camMake builds the pool, camAlloc hands out records, and camUpdate then works on
 * currentCamera and does nothing while that is null. An update saves the last pose, lets a
 * cutscene, a focus camera or the mode place the eye, sets the projection, and has orient build
 * the view with shake and kick. The frustum comes after that because it needs the final position
 * and axes. The override word is shared by all cameras; its cutscene value replaces the mode step
 * and bypasses shake and kick.
 */
#include "camera/camera.h"

#include "bg/bg.h"
#include "camera/camint.h"
#include "camera/camplayer.h"
#include "camera/camzone.h"
#include "core/mem.h"
#include "core/time.h"
#include "core/util.h"
#include "game/game.h"
#include "platform/win32_dl.h"
#include "player/player.h"
#include "props/prop.h"
#include "vm/vm.h"
#include "world/floor.h"

#include <cstring>

CameraRecord* currentCamera;

namespace {
CameraRecord* s_cameras;
i32 s_count;
u32 s_override;
f32 s_shakePhase[3];
// 1 << 20 stands for a cutscene long past: it is far above the 30 ticks camFrameTicks tests for,
// and it is also where the counter stops growing.
i32 s_ticksSinceCutscene = 1 << 20;
Vector3 s_carriedFrom[CAM_POOL_SIZE];  // mode 18: the carrier's position of the frame before
bool s_carriedValid[CAM_POOL_SIZE];

// Brings a new or reused record to its defaults. The index stays as camMake set it, the flags are
// written by camAlloc afterwards, and the mode has to be chosen with camSetMode.
void camSetUp(CameraRecord* cam) {
    for (Matrix4& m : cam->matrices) mtxIdentity(&m);
    cam->projection = &cam->matrices[0];
    cam->view = &cam->matrices[2];
    cam->viewProjection = &cam->matrices[4];
    cam->cameraToWorld = &cam->matrices[6];
    // The matrix pointers start on buffer 0 and this makes the first update write buffer 1.
    cam->bufferIndex = 1;
    cam->skyState = nullptr;
    cam->roomListCount = 0;
    cam->roomListVisible = 0;
    cam->setup = nullptr;
    cam->previousSetup = nullptr;
    cam->zoneSetup = nullptr;
    cam->zoneSetupNext = nullptr;
    cam->fov = cam->fovAlt = cam->zoomFov = cam->zoomFovMin = cam->zoomFovMax = 60.0f;
    cam->up = {0.0f, 1.0f, 0.0f};
    cam->right = {1.0f, 0.0f, 0.0f};
    cam->tanHalfFov = cam->tanHalfFovX = 1.0f;
    cam->lookAtPoint = {0.0f, 0.0f, 1.0f};
    cam->lookDirection = {0.0f, 0.0f, 1.0f};
    cam->previousLookDirection = {0.0f, 0.0f, 1.0f};
    cam->tilt[0] = cam->tilt[1] = cam->roll = 0.0f;
    for (f32& m : cam->motion) m = 0.0f;
    cam->shakeTime = cam->shakeAmplitude = cam->shakeUpJitter = 0.0f;
    cam->kickBack = cam->kickBackDecay = cam->kickPitch = cam->kickPitchDecay = 0.0f;
    cam->motionAmount = 0.0f;
    cam->savedRoom = 0;
    cam->drawHook = nullptr;
    cam->overlayHook = nullptr;
    cam->followObject = nullptr;
    cam->lookAtObject = nullptr;
    cam->room = 0;
    cam->previousRoom = 0;
    // What the record kept of an earlier life that the defaults above do not name.
    cam->effectScale = 1.0f;
    cam->viewport = g_viewFull;
    cam->maxDepth = -1;
    for (CamRoomViewRect& r : cam->roomRects) r = {-1, 0, 0, -1, -1};
    // The mask works as a bounds guard because the pool size, 16, is a power of two.
    s_carriedValid[cam->index & (CAM_POOL_SIZE - 1)] = false;
}

// Rodrigues' turn of v about the unit axis k, in the sense opposite to mtxRotationX/Y/Z
// (the sense the frustum's plane angles are given in).
Vector3 turnAbout(const Vector3& v, const Vector3& k, f32 angle) {
    const f32 c = std::cos(-angle), s = std::sin(-angle);
    const Vector3 kv = cvCross(k, v);
    const f32 kd = cvDot(k, v) * (1.0f - c);
    return {v.x * c + kv.x * s + k.x * kd, v.y * c + kv.y * s + k.y * kd, v.z * c + kv.z * s + k.z * kd};
}

// The screen's shape relative to 4:3. 640x480 gives 160 / 160 = 1 and 1920x1080 gives 360 / 480 =
// 0.75. Callers multiply by the viewport's width over height, so a viewport shaped like the screen
// comes out at 4/3.
f32 screenAspect() {
    const f32 w = static_cast<f32>(dlScreenWidth() > 0 ? dlScreenWidth() : 640);
    const f32 h = static_cast<f32>(dlScreenHeight() > 0 ? dlScreenHeight() : 480);
    return (h / 3.0f) / (w / 4.0f);
}

f32 sineOf(f32 degrees) {
    // One turn is 2048 table steps and the added 0.5 rounds to the nearest, so 90 degrees reads
    // entry 512. The mask brings larger angles back into the table, which lets the shake phases
    // grow without being wrapped.
    const i32 idx = static_cast<i32>(degrees * MATHS_DEG_TO_RAD * 2048.0f / 6.2831855f + 0.5f) & SINE_TABLE_MASK;
    return sineTable[idx];
}

CamPlayer* playerForCamera(const CameraRecord* cam) {
    if (CamPlayer* p = camPlayerGet(currentPlayer)) return p;
    return camPlayerOfView(cam);
}

// ---- Modes that fit in a few lines ----

void modeEye(CameraRecord* cam) {
    CamPlayer* p = playerForCamera(cam);
    if (!p || p->moveMode == 32) return;
    cam->previousRoom = cam->room;
    cam->position = p->cameraPoint;
    cam->room = p->room;
    cam->lookDirection = p->lookDirection;
    cam->followObject = camPlayerBody(currentPlayer);
}

void modeOrbit(CameraRecord* cam) {
    CamPlayer* p = playerForCamera(cam);
    if (!p) return;
    cam->previousRoom = cam->room;
    cam->followObject = nullptr;
    const f32 t = static_cast<f32>(gameTicks > 0 ? gameTicks : 0);
    const i32 wait = g_gameSetupCurrent.gameMode == 2 ? 40 : 80;
    // The yaw starts to turn once orbitTicks has passed the wait, while the pitch climbs from the
    // start at 0.3 degrees a tick until it reaches 60, which takes about 200 ticks from level.
    if (p->orbitTicks > wait) p->orbitYaw += 0.75f * t;
    if (p->orbitPitch < 60.0f) p->orbitPitch += 0.3f * t;
    while (p->orbitYaw >= 360.0f) p->orbitYaw -= 360.0f;
    const Vector3 centre = p->focusPoint;
    const f32 yaw = p->orbitYaw * MATHS_DEG_TO_RAD, pitch = p->orbitPitch * MATHS_DEG_TO_RAD;
    Vector3 goal = cvAdd(centre, cvScale({std::sin(yaw) * std::cos(pitch), std::sin(pitch), std::cos(yaw) * std::cos(pitch)},
                                         2.5f));
    Vector3 hit, normal;
    // The ray is cast to the full 2.5, but the eye takes 0.8 of the resulting distance, so it
    // orbits at 2.0 in the open and keeps clear of a wall it would otherwise touch.
    if (camRayHits(p->room, centre, cvSub(goal, centre), &hit, &normal)) goal = cvAdd(hit, cvScale(normal, 0.4f));
    const Vector3 eye = cvAdd(centre, cvScale(cvSub(goal, centre), 0.8f));
    cam->lookDirection = cvNormal(cvSub(p->position, eye));
    const i32 room = camRoomAlong(p->cameraPoint, p->room, cvSub(eye, p->cameraPoint));
    if (room > 0) cam->room = room;
    cam->position = eye;
}

// From the object's lens along its facing.
void modeLens(CameraRecord* cam) {
    PropRecord* o = cam->lookAtObject;
    if (!o) return;
    Vector3 lens;
    camLookThrough(o, &lens, &cam->lookDirection);
    cam->previousRoom = cam->room;
    // The room walk starts at the old position and room, so it has to run before the position is
    // overwritten.
    cam->room = camRoomAlong(cam->position, cam->room, cvSub(lens, cam->position));
    cam->position = lens;
}

// Moves the camera by as much as its object moved since the last frame: a carrier going from x =
// 10 to 10.5 shifts it by 0.5. The first frame just records the position, and losing the object
// drops that record, so a later carrier does not drag the camera across the gap between the two.
void modeCarried(CameraRecord* cam) {
    PropRecord* o = cam->lookAtObject;
    const i32 i = cam->index & (CAM_POOL_SIZE - 1);
    if (!o) {
        s_carriedValid[i] = false;
        return;
    }
    const Vector3 now = {o->position[0], o->position[1], o->position[2]};
    if (s_carriedValid[i]) cam->position = cvAdd(cam->position, cvSub(now, s_carriedFrom[i]));
    s_carriedFrom[i] = now;
    s_carriedValid[i] = true;
    cam->room = floorFindRoom(&cam->position, 0.1f, 0.1f);
}

void runMode(CameraRecord* cam) {
    switch (cam->mode) {
    case 0: modeEye(cam); break;
    case 1: modeOrbit(cam); break;
    case 2: modeLens(cam); break;
    case 3:
    case 4:
    case 13:
    case 14:
    case 15:
    case 28: camZoneModeUpdate(cam); break;
    case 17: camTrackUpdate(); break;
    case 18: modeCarried(cam); break;
    case 19: camAimUpdate(0); break;
    case 24: {
        const i32 t = gameTicks;
        const f32 tf = gameTicksF;
        // The follow camera runs on the calmed tick count. The real values are put back straight
        // after it, since later steps such as the shake in orient read the same globals.
        gameTicks = camFrameTicks();
        gameTicksF = camFrameTicksF();
        camFollowUpdate();
        gameTicks = t;
        gameTicksF = tf;
        break;
    }
    case 25:
    case 26: {
        Vector3 pivot;
        camEyeTransitionUpdate(&pivot);
        break;
    }
    case 27: camAnimUpdate(cam); break;
    default: break;  // 5..12, 16, 20: nothing moves
    }
}

// Tilt, roll, the orthonormal frame, shake and kick (steps of every update).
void orient(CameraRecord* cam) {
    const Vector3 d = cam->lookDirection;
    Vector3 dp = d;
    bool flipped = false;
    if (std::fabs(cam->tilt[0]) > 0.001f || std::fabs(cam->tilt[1]) > 0.001f) {
        const f32 yaw = std::atan2(d.x, d.z);
        // The view is turned to heading 0 first, so that the pitch tilt acts about the camera's
        // own sideways axis, and is turned back to its heading at the end.
        dp = cvRotY(d, -yaw);
        dp = cvRotX(dp, -45.0f * MATHS_DEG_TO_RAD * cam->tilt[1]);
        dp = cvRotY(dp, -45.0f * MATHS_DEG_TO_RAD * cam->tilt[0]);
        dp = cvRotY(dp, yaw);
        // The larger horizontal component is the one compared, because the smaller can be close to
        // 0 and change sign through rounding. A sign change means the tilt reversed the view, and
        // the up and right axes are negated further down so that the picture does not spin round
        // by half a turn.
        const bool useX = std::fabs(d.z) <= std::fabs(d.x);
        const bool reversed = useX ? (dp.x * d.x < 0.0f) : (dp.z * d.z < 0.0f);
        if (reversed) {
            if (dp.x == 0.0f && dp.z == 0.0f) {
                dp.x = std::copysign(1.1920929e-07f, d.x);
                dp.z = std::copysign(1.1920929e-07f, d.z);
            } else {
                flipped = true;
            }
        }
    }
    cam->finalLookDirection = dp;
    Vector3 r = {0.0f, 1.0f, 0.0f};
    // Roll leans the reference up vector and not the view itself: a roll of 2 leans it by 6
    // degrees about the heading. Script cutscenes ignore it.
    if (std::fabs(cam->roll) > 0.001f && !vmIsCutsceneRunning())
        r = cvRotY(cvRotZ(r, 3.0f * MATHS_DEG_TO_RAD * cam->roll), std::atan2(dp.x, dp.z));
    cam->lookAtPoint = cvAdd(cam->position, cam->lookDirection);
    // In a cutscene the up vector is taken as it stands and just the right axis is derived from
    // it.
    if (s_override == CAM_OVERRIDE_CUTSCENE) {
        cam->right = cvNormal(cvCross(cam->up, dp));
    } else {
        if (!(cam->flags & CAM_FLAG_KEEP_FRAME)) {
            dp = cvNormal(dp);
            // Looking straight along the reference up vector would make the cross product zero, so
            // a reference is built from the right axis of the update before.
            if (std::fabs(cvDot(dp, r)) >= 1.0f) r = cvCross(dp, cam->right);
            cam->right = cvNormal(cvCross(r, dp));
            cam->up = cvNormal(cvCross(dp, cam->right));
        } else {
            // A kept frame leaves right and up untouched, so the tilted direction is dropped too
            // and the untilted one is used with them.
            dp = cam->lookDirection;
        }
        if (flipped) {
            cam->up = cvScale(cam->up, -1.0f);
            cam->right = cvScale(cam->right, -1.0f);
        }
        const i32 t = gameTicks;
        // Without ticks the shake and the kick neither act nor fade.
        if (t > 0) {
            const f32 s = static_cast<f32>(t) / 60.0f;
            if (cam->shakeTime > 0.0f) {
                cam->shakeTime -= s;
                // The three phases advance by different angles per tick, so the axes do not swing
                // in step. They are shared by the cameras, while the remaining time and the
                // strengths belong to the record.
                s_shakePhase[0] += static_cast<f32>(t) * 38.0f;
                s_shakePhase[1] += static_cast<f32>(t) * 30.0f;
                s_shakePhase[2] += static_cast<f32>(t) * 32.333332f;
                if (cam->shakeTime < 0.0f) cam->shakeTime = 0.0f;
            }
            // The remaining seconds also scale the swing, so a shake fades out evenly: with 0.5
            // seconds left it is half as strong as with 1.
            const f32 q0 = sineOf(s_shakePhase[0]) * cam->shakeTime;
            const f32 q1 = sineOf(s_shakePhase[1]) * cam->shakeTime;
            const f32 q2 = sineOf(s_shakePhase[2]) * cam->shakeTime;
            cam->up = cvAdd(cam->up, cvScale({q0, q1, q2}, cam->shakeUpJitter));
            const Vector3 o = cvSub(cvScale({q0, 2.0f * q1, q2}, cam->shakeAmplitude), cvScale(cam->lookDirection, cam->kickBack));
            if (cam->kickPitch != 0.0f) {
                const f32 yaw = std::atan2(dp.x, dp.z);
                dp = cvRotY(cvRotX(cvRotY(dp, -yaw), -cam->kickPitch * MATHS_DEG_TO_RAD), yaw);
            }
            // Decay is applied once per tick, after this frame's kick has been used, so the fade
            // does not depend on the frame rate. A kickBack of 0.4 with decay 0.5 is 0.1 after two
            // ticks, in one frame or in two.
            for (i32 k = 0; k < t; ++k) {
                cam->kickBack *= cam->kickBackDecay;
                cam->kickPitch *= cam->kickPitchDecay;
            }
            if (o.x != 0.0f || o.y != 0.0f || o.z != 0.0f) {
                cam->previousRoom = cam->room;
                cam->room = camRoomAlong(cam->position, cam->room, o);
                cam->position = cvAdd(cam->position, o);
            }
        }
    }
    cam->lookDirection = cvNormal(cam->lookDirection);
    const Vector3& p = cam->position;
    mtxLookDir(cam->view, p.x, p.y, p.z, dp.x, dp.y, dp.z, cam->up.x, cam->up.y, cam->up.z);
    // Uses the projection already in this update's buffer, which is why the projection has to be
    // set before orient runs.
    mtxMul(cam->viewProjection, cam->view, cam->projection);
    mtxInverseAffine(cam->cameraToWorld, cam->view);
    cam->effectScale = 1.0f;
}

}  // namespace

// ---- Room and ray helpers of the module ----

i32 camRoomAlong(const Vector3& from, i32 room, const Vector3& delta) {
    // Without a valid room there is nowhere to start the walk, so the value goes back unchanged
    // and the caller can test for it.
    if (room <= 0) return room;
    return bgFindRoomAlongSegment(&from, room, &delta, 0);
}

bool camRayHits(i32 room, const Vector3& from, const Vector3& delta, Vector3* point, Vector3* normal) {
    if (room <= 0) return false;
    return bgRayCastWorld(room, &from, &delta, 0, point, normal, nullptr, nullptr, 0) != nullptr;
}

// ---- Pool and lifecycle ----

void camMake() {
    s_cameras = static_cast<CameraRecord*>(memAlloc(sizeof(CameraRecord) * CAM_POOL_SIZE, MEM_LEVEL));
    std::memset(s_cameras, 0, sizeof(CameraRecord) * CAM_POOL_SIZE);
    for (i32 i = 0; i < CAM_POOL_SIZE; ++i) s_cameras[i].index = i;
    camReset();
}

// The records themselves are not cleared. With the count at 0 camAlloc does not look at their old
// flags, and it sets up each one again as it hands it out.
void camReset() {
    s_count = 0;
    s_override = 0;
    currentCamera = nullptr;
    camRemoteViewForget();
    camZoneReset();
    camZoneDrawWordReset();
    camFocusReset();
    camPlayerReset();
    s_shakePhase[0] = 75.0f;
    s_shakePhase[1] = 18.0f;
    s_shakePhase[2] = 170.0f;
    s_ticksSinceCutscene = 1 << 20;
}

CameraRecord* camAlloc(u32 forPlayer) {
    if (!s_cameras) return nullptr;
    CameraRecord* cam = nullptr;
    // Freed records below the count are reused first, the highest one before the others; the count
    // grows when none is free. With three handed out and record 1 released, the next call returns
    // record 1.
    for (i32 i = s_count - 1; i >= 0 && !cam; --i)
        if (!(s_cameras[i].flags & CAM_FLAG_IN_USE)) cam = &s_cameras[i];
    if (!cam) {
        if (s_count >= CAM_POOL_SIZE) return nullptr;
        cam = &s_cameras[s_count++];
    }
    camSetUp(cam);
    // A player camera gets CAM_FLAG_PLAYER and CAM_FLAG_SHADOWS on top of the flags of the other
    // kind.
    cam->flags = forPlayer ? 0x80004013u : 0x80000011u;
    return cam;
}

CameraRecord* camGetArray() { return s_cameras; }
i32 camGetCount() { return s_count; }

u32 camSetMode(CameraRecord* cam, u32 mode) {
    cam->mode = mode;
    cam->flags |= CAM_FLAG_ENABLED;
    // The snap flag is set just for the eye mode with no override active; choosing a mode in other
    // cases clears it.
    if (mode == 0 && s_override == 0) cam->flags |= CAM_FLAG_SNAP;
    else cam->flags &= ~CAM_FLAG_SNAP;
    return s_override;
}

// Starting an override forgets the setup of the cameras handed out so far. Going back to 0 leaves
// the setups alone.
void camSetOverride(u32 mode) {
    s_override = mode;
    if (mode == 0 || !s_cameras) return;
    for (i32 i = 0; i < s_count; ++i) s_cameras[i].setup = nullptr;
}

u32 camGetOverride() { return s_override; }

void camSetShake(CameraRecord* cam, f32 seconds, f32 amplitude, f32 upJitter) {
    if (!cam) return;
    cam->shakeTime = seconds;
    cam->shakeAmplitude = amplitude;
    cam->shakeUpJitter = upJitter;
}

void camStopShake(CameraRecord* cam) { camSetShake(cam, 0.0f, 0.0f, 0.0f); }

void camShakeAll(f32 seconds, f32 amplitude, f32 upJitter) {
    for (i32 i = 0; i < s_count; ++i)
        if (s_cameras[i].flags & CAM_FLAG_ENABLED) camSetShake(&s_cameras[i], seconds, amplitude, upJitter);
}

void camSetKick(CameraRecord* cam, f32 back, f32 backDecay, f32 pitchDegrees, f32 pitchDecay) {
    if (!cam) return;
    cam->kickBack = back;
    cam->kickBackDecay = backDecay;
    cam->kickPitch = pitchDegrees;
    cam->kickPitchDecay = pitchDecay;
}

void camStartAnimation(CameraRecord* cam, i32 track) {
    if (!cam) return;
    camSetMode(cam, CAM_MODE_ANIMATION);
    cam->animTrack = track;
    cam->animTime = 0.0f;
}

void camCutsceneClockTick() {
    if (vmIsCutsceneRunning()) s_ticksSinceCutscene = 0;
    else if (gameTicks > 0 && s_ticksSinceCutscene < (1 << 20)) s_ticksSinceCutscene += gameTicks;
}

// Around a script cutscene the follow camera moves at most one tick per frame, so a
// cutscene's uneven frames do not shake it.
i32 camFrameTicks() {
    // The calm lasts until 30 ticks have been counted after the cutscene, which is 15 frames of
    // two ticks. A frame with no ticks still returns 0.
    const bool calm = vmIsCutsceneRunning() || s_ticksSinceCutscene < 30;
    if (calm && gameTicks > 0) return 1;
    return gameTicks;
}

f32 camFrameTicksF() {
    const bool calm = vmIsCutsceneRunning() || s_ticksSinceCutscene < 30;
    if (calm && gameTicksF > 1.0f) return 1.0f;
    return gameTicksF;
}

void camSetProjection(f32 zNear, f32 zFar, f32 aspect, f32 fovDegrees) {
    CameraRecord* cam = currentCamera;
    if (!cam) return;
    const Viewport* vp = g_viewCurrent;
    f32 a = aspect;
    if (vp && vp->height > 0) a = aspect * static_cast<f32>(vp->width) / static_cast<f32>(vp->height);
    if ((g_gameSetupCurrent.flags & GAMESETUP_FLAG_INTRO) && a > 5.0f) a = 5.0f;
    mtxPerspective(cam->projection, a, fovDegrees * MATHS_DEG_TO_RAD, zNear, zFar);
    cam->tanHalfFov = std::tan(fovDegrees * MATHS_DEG_TO_RAD * 0.5f);
    cam->tanHalfFovX = a * cam->tanHalfFov;
}

// Fills six planes whose unit normals point outwards, so a positive result is the distance outside
// in world units and can be compared with a radius. The fov is the vertical angle; the horizontal
// one is derived from it and the viewport's shape. A point 1810 ahead lies 10 beyond the far
// plane.
void camComputeFrustum(CameraRecord* cam, f32 planes[6][4]) {
    const f32 vw = static_cast<f32>(cam->viewport.width > 0 ? cam->viewport.width : 1);
    const f32 vh = static_cast<f32>(cam->viewport.height > 0 ? cam->viewport.height : 1);
    const f32 aspect = screenAspect() * vw / vh;
    const f32 v = cam->fov * 0.5f * MATHS_DEG_TO_RAD;
    const f32 h = mathFovScale(cam->fov, 1.0f / aspect) * 0.5f * MATHS_DEG_TO_RAD;
    Vector3 n[6];
    n[0] = turnAbout(cvScale(cam->right, -1.0f), cam->up, h);
    n[1] = turnAbout(cvScale(cam->up, -1.0f), cam->right, -v);
    n[2] = turnAbout(cam->right, cam->up, -h);
    n[3] = turnAbout(cam->up, cam->right, v);
    n[4] = cam->lookDirection;
    n[5] = cvScale(cam->lookDirection, -1.0f);
    for (i32 i = 0; i < 6; ++i) {
        planes[i][0] = n[i].x;
        planes[i][1] = n[i].y;
        planes[i][2] = n[i].z;
        planes[i][3] = -cvDot(n[i], cam->position);
    }
    planes[4][3] -= CAM_FAR;
    planes[5][3] -= CAM_NEAR;
}

u32 camSphereInFrustum(const f32* planes, const Vector3* centre, f32 radius, f32* depthOut) {
    if (depthOut) *depthOut = 0.0f;
    f32 d = 0.0f;
    for (i32 i = 0; i < 6; ++i) {
        const f32* p = planes + 4 * i;
        d = p[0] * centre->x + p[1] * centre->y + p[2] * centre->z + p[3];
        // A sphere is rejected when it lies wholly outside one plane, so one that crosses a plane
        // still counts as visible.
        if (d > radius) return 0;
    }
    // Here d still holds the result of the last plane, the one facing backwards, so the depth
    // depends on the plane order. A centre 20 straight ahead with radius 2 gives 20.15 - 2 =
    // 18.15.
    if (depthOut) *depthOut = -d - radius;
    return 1;
}

f32 camZoomFraction(const CameraRecord* cam) {
    const f32 span = cam->zoomFovMax - cam->zoomFovMin;
    // 0 at the widest angle and 1 at the narrowest: 37.5 in a range of 15 to 60 gives 0.5. An
    // empty range, as camSetUp leaves it, gives 0 and avoids the division.
    return span > 0.0f ? 1.0f - (cam->zoomFov - cam->zoomFovMin) / span : 0.0f;
}

void camTargetPoint(PropRecord* obj, Vector3* out) {
    if (!obj || !out) return;
    if (CamPlayer* p = camPlayerGet(camPlayerOfBody(obj))) {
        *out = p->focusPoint;
        return;
    }
    *out = {obj->position[0] + obj->centreOffset[0], obj->position[1] + obj->centreOffset[1],
            obj->position[2] + obj->centreOffset[2]};
}

void camScreenResized(i32 width, i32 height) {
    (void)width;
    (void)height;
    if (!s_cameras) return;
    for (i32 i = 0; i < s_count; ++i) {
        CameraRecord& c = s_cameras[i];
        if (!(c.flags & CAM_FLAG_IN_USE) || (c.flags & CAM_FLAG_TEXTURE)) continue;
        // The rectangle is taken from the full view, but the depth values are the camera's own and
        // have to survive the copy. Cameras that draw into a texture are left out, as their size
        // does not follow the screen.
        const Viewport kept = c.viewport;
        c.viewport = g_viewFull;
        c.viewport.depthBase = kept.depthBase;
        c.viewport.depthRange = kept.depthRange;
        c.viewport.depthScale = kept.depthScale;
    }
}

// ---- Per-frame update ----

void camUpdate() {
    CameraRecord* cam = currentCamera;
    if (!cam) return;
    if ((cam->flags & CAM_FLAG_PLAYER) && s_override == 0) camPlayerChooseSetup(cam);
    // The two matrix buffers take turns, so the one not written in this update still holds the
    // matrices of the update before.
    const i32 b = cam->bufferIndex & 1;
    cam->projection = &cam->matrices[0 + b];
    cam->view = &cam->matrices[2 + b];
    cam->viewProjection = &cam->matrices[4 + b];
    cam->cameraToWorld = &cam->matrices[6 + b];
    cam->bufferIndex = b ^ 1;
    cam->flags &= ~CAM_FLAG_NO_SKY;
    // Saved before anything moves the camera, since the motion amount below is measured against
    // these two.
    cam->previousPosition = cam->position;
    cam->previousLookDirection = cam->lookDirection;
    if (s_override == CAM_OVERRIDE_CUTSCENE) camCutsceneUpdate(cam);
    else if (!camFocusUpdate()) runMode(cam);
    camFreeFlyUpdate();
    if (s_override != CAM_OVERRIDE_CUTSCENE) camSetProjection(CAM_NEAR, CAM_FAR, screenAspect(), cam->fov);
    orient(cam);
    // The first update has no earlier pose to compare with, so the motion amount keeps its 0 and
    // does not report the initial placement as a jump.
    if (cam->flags & CAM_FLAG_HAS_PREVIOUS) {
        const f32 dot = cvDot(cam->previousLookDirection, cam->lookDirection);
        // Rounding can take the dot product slightly above 1, where acos gives no number, so
        // nearly equal directions count as no turn.
        const f32 angle = std::fabs(dot) >= 0.999999f ? 0.0f : std::fabs(std::acos(dot));
        // Moving 0.05 adds 100 * 0.0025 = 0.25 and turning 0.01 radians adds 0.23, together 0.48.
        // The result is capped at 1.
        const f32 m = 100.0f * cvLenSq(cvSub(cam->position, cam->previousPosition)) + 23.0f * angle;
        cam->motionAmount = m < 1.0f ? m : 1.0f;
    }
    camComputeFrustum(cam, cam->frustum);
    cam->flags |= CAM_FLAG_HAS_PREVIOUS | CAM_FLAG_UPDATED;
}
