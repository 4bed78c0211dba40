// Rigid-body motion: what the module's files share.
#pragma once
#include "props/motion.h"

struct MotionContactList;

// One per body index: the hardest touch of the current update.
struct MotionImpact {
    f32 strength;                      // most negative normal speed met, 0 none
    Vector3 startVelocity;
    Vector3 point;
    Vector3 normal;                    // from the body towards what it hit
    PropRecord* other;
};

struct MotionPool {
    MotionRecord records[MOTION_MAX];
    PropRecord* props[MOTION_MAX];
    u32 handles[MOTION_MAX];
    u16 freeStack[MOTION_MAX];
    i32 freeCount;
    MotionRecord* allHead;
    MotionRecord* awakeHead;
    MotionImpact impacts[MOTION_MAX];
};
extern MotionPool g_motion;

inline i32 motionIndex(const MotionRecord* r) { return static_cast<i32>(r - g_motion.records); }
// The record of a bound handle, null for 0, an index past the pool or an unbound index.
MotionRecord* motionResolve(u32 handle);
// The body record of a prop that has one.
MotionRecord* motionOfProp(const PropRecord* prop);

inline Vector3 mv(f32 x, f32 y, f32 z) { return {x, y, z}; }
inline Vector3 operator+(const Vector3& a, const Vector3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vector3 operator-(const Vector3& a, const Vector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vector3 operator-(const Vector3& a) { return {-a.x, -a.y, -a.z}; }
inline Vector3 operator*(const Vector3& a, f32 s) { return {a.x * s, a.y * s, a.z * s}; }
inline Vector3 operator*(f32 s, const Vector3& a) { return {a.x * s, a.y * s, a.z * s}; }
inline Vector3& operator+=(Vector3& a, const Vector3& b) { a = a + b; return a; }
inline Vector3& operator-=(Vector3& a, const Vector3& b) { a = a - b; return a; }
inline f32 dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vector3 cross(const Vector3& a, const Vector3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// Row vector times the 3x3 part: the body-to-world turn of an orientation.
inline Vector3 rot(const Matrix4& m, const Vector3& v) {
    return {v.x * m.m[0] + v.y * m.m[4] + v.z * m.m[8], v.x * m.m[1] + v.y * m.m[5] + v.z * m.m[9],
            v.x * m.m[2] + v.y * m.m[6] + v.z * m.m[10]};
}
// The transpose: world to body.
inline Vector3 invRot(const Matrix4& m, const Vector3& v) {
    return {v.x * m.m[0] + v.y * m.m[1] + v.z * m.m[2], v.x * m.m[4] + v.y * m.m[5] + v.z * m.m[6],
            v.x * m.m[8] + v.y * m.m[9] + v.z * m.m[10]};
}

// transpose(o) x m x o.
void motionConjugate(Matrix4* out, const Matrix4& o, const Matrix4& m);
void motionRebuildWorldInertia(MotionRecord* r);
// The model origin of a body (its position less the turned centre-of-mass offset).
Vector3 motionModelOrigin(const MotionRecord* r);

// Contacts (motioncontact.cpp), once per pass.
void motionBodyPass(MotionRecord* r, MotionContactList* list);
void motionCharacterPass(MotionContactList* list);
i32 motionContactPost(MotionContactList* list, MotionContact** out, i32 max);
// The character velocity of a kind-3 contact's other prop.
Vector3 motionCharacterVelocity(const PropRecord* chrProp);

constexpr u32 PROP_TYPE_CHARACTER = 8;
constexpr u32 PROP_FLAG_HAS_MOTION = 0x8000;
constexpr u32 PROP_FLAG_STATIC_CONTACTS = 0x4000;
