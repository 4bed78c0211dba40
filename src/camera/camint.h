// Shared by the camera module's files: small vector helpers and the module state that
// more than one file reads.
#pragma once
#include "camera/camera.h"

#include <cmath>

inline Vector3 cvAdd(const Vector3& a, const Vector3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vector3 cvSub(const Vector3& a, const Vector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vector3 cvScale(const Vector3& a, f32 s) { return {a.x * s, a.y * s, a.z * s}; }
inline Vector3 cvLerp(const Vector3& a, const Vector3& b, f32 t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}
inline f32 cvDot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vector3 cvCross(const Vector3& a, const Vector3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline f32 cvLenSq(const Vector3& a) { return cvDot(a, a); }
inline f32 cvLen(const Vector3& a) { return std::sqrt(cvDot(a, a)); }
// Unit length when the squared length exceeds 1e-7; otherwise unchanged.
inline Vector3 cvNormal(const Vector3& a) {
    const f32 l2 = cvLenSq(a);
    if (!(l2 > 1e-7f)) return a;
    const f32 l = std::sqrt(l2);
    return {a.x / l, a.y / l, a.z / l};
}
// Turns v about the vertical axis by `angle` radians (the sense of mtxRotationY).
inline Vector3 cvRotY(const Vector3& v, f32 angle) {
    const f32 s = std::sin(angle), c = std::cos(angle);
    return {v.x * c + v.z * s, v.y, -v.x * s + v.z * c};
}
inline Vector3 cvRotX(const Vector3& v, f32 angle) {
    const f32 s = std::sin(angle), c = std::cos(angle);
    return {v.x, v.y * c - v.z * s, v.y * s + v.z * c};
}
inline Vector3 cvRotZ(const Vector3& v, f32 angle) {
    const f32 s = std::sin(angle), c = std::cos(angle);
    return {v.x * c - v.y * s, v.x * s + v.y * c, v.z};
}

// The room reached from `from` along `delta` through the portals; 0 stays 0.
i32 camRoomAlong(const Vector3& from, i32 room, const Vector3& delta);
// A ray against the level (all kinds of surface): true with the hit point and unit normal.
bool camRayHits(i32 room, const Vector3& from, const Vector3& delta, Vector3* point, Vector3* normal);

// The point a camera's shot is about (its look-at object's aim point, or its player's
// focus point); false when there is none.
bool camAimPointOf(const CameraRecord* cam, Vector3* out);

// Looking through an object (mode 2 and the mode-22 focus view): the eye at its lens point (its
// position when it has none) and the forward axis of its angles with the lens's pan and tilt.
void camLookThrough(const PropRecord* object, Vector3* eye, Vector3* direction);

// Setup switch state shared with the zones.
extern CameraSetup g_camBuiltinSetups[CAM_BUILTIN_SETUPS];
extern CameraSetup g_camRemoteSetup;

// The camera zones' own reset (from camReset).
void camZoneReset();
u32 camZoneCutTest(CameraRecord* cam);
void camZoneDrawWordReset();   // the zone draw word back to 0x8001
// The remote view forgets its camera (the pool is emptied).
void camRemoteViewForget();
// The focus module's state reset.
void camFocusReset();
// The reading placement's state: the eye, the direction it turns toward, the sway words.
const Vector3* camFocusPosition();
const Vector3* camFocusLook();
f32 camFocusSway(i32 i);
// Ticks since the last script cutscene ended (for camFrameTicks), advanced once per tick.
void camCutsceneClockTick();
