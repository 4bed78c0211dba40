// Matrices, vectors and quaternions.
//
// Conventions every caller relies on:
// - Matrix4 is row-major, element m[4*row + col], used with row vectors: p' = p x M.
//   Rows 0..2 are the images of the X, Y and Z axes, m[12..14] the translation.
//   A x B applies A first, then B.
// - Positive angles turn by the right-hand rule (about X: +Y toward +Z, about Y:
//   +Z toward +X, about Z: +X toward +Y). mtxRotationAxis and mtxRotationAxisSinCos
//   alone turn the opposite way for the same angle.
// - Views and projections are right-handed: the camera looks down its own -Z and
//   depth after the divide runs from 0 (near) to 1 (far).
// - Quaternions are (x, y, z, w), w last, and turn in the sense of mtxRotationX/Y/Z.
// - Matrix builders take radians; the direction and angle operations (vec*) take
//   and return degrees.
// - Three-angle rotations are Rz(az) x Rx(ax) x Ry(ay): Z turns first, then X, then Y.
// - Axis-aligned boxes are six floats: minimum x, y, z then maximum x, y, z.
// All calls work on storage the caller owns; none allocates or keeps state.
#pragma once
#include "core/types.h"

struct Vector3 {
    f32 x, y, z;
};
static_assert(sizeof(Vector3) == 12);

struct Matrix4 {
    f32 m[16];
};
static_assert(sizeof(Matrix4) == 64);

struct Quaternion {
    f32 x, y, z, w;
};
static_assert(sizeof(Quaternion) == 16);

constexpr f32 MATHS_RAD_TO_DEG = 57.295776f;
constexpr f32 MATHS_DEG_TO_RAD = 0.017453292f;

// The identity that start-up sets once (mtxIdentity) for modules that want a
// shared identity to point at.
extern Matrix4 mtxIdentityGlobal;

// ---- Builders (each writes all 16 elements unless noted) ----
void mtxIdentity(Matrix4* m);
void mtxIdentityArray(Matrix4* m, i32 count);
void mtxRotationX(Matrix4* m, f32 angle);
void mtxRotationY(Matrix4* m, f32 angle);
void mtxRotationZ(Matrix4* m, f32 angle);
void mtxRotationEuler(Matrix4* m, f32 ax, f32 ay, f32 az);
void mtxTranslationRotY(Matrix4* m, f32 x, f32 y, f32 z, f32 angle);
void mtxTranslationEuler(Matrix4* m, f32 x, f32 y, f32 z, f32 ax, f32 ay, f32 az);
void mtxTranslation(Matrix4* m, f32 x, f32 y, f32 z);
Matrix4* mtxSetTranslation(Matrix4* m, f32 x, f32 y, f32 z);   // m[12..14] only
void mtxAddTranslation(Matrix4* m, f32 x, f32 y, f32 z);       // m[12..14] only
void mtxScaling(Matrix4* m, f32 sx, f32 sy, f32 sz);
void mtxScalingUniform(Matrix4* m, f32 s);
void mtxPostScale(Matrix4* m, f32 sx, f32 sy, f32 sz);         // m = m x S
// Unit axis; turns opposite to mtxRotationX/Y/Z for the same angle.
void mtxRotationAxis(Matrix4* m, const Vector3* axis, f32 angle);
void mtxRotationAxisSinCos(Matrix4* m, const Vector3* axis, f32 s, f32 c);
// T(-p) x R(axis, -angle) x T(p): turns in the sense of mtxRotationX/Y/Z.
void mtxRotationAxisAtPoint(Matrix4* m, f32 angle, const Vector3* axis, const Vector3* p);
void mtxLookDir(Matrix4* m, f32 eyeX, f32 eyeY, f32 eyeZ, f32 dirX, f32 dirY, f32 dirZ,
                f32 upX, f32 upY, f32 upZ);
void mtxLookAt(Matrix4* m, const Vector3* eye, const Vector3* target, const Vector3* up);
void mtxPerspective(Matrix4* m, f32 aspect, f32 fovY, f32 zNear, f32 zFar);
void mtxOrtho(Matrix4* m, f32 left, f32 bottom, f32 right, f32 top, f32 zNear, f32 zFar);
void mtxFromRows(Matrix4* m, const Vector3* r0, const Vector3* r1, const Vector3* r2);
void mtxFromUpVector(Matrix4* m, const Vector3* v);
void mtxFromXVector(Matrix4* m, const Vector3* v);
void mtxReaimY(Matrix4* m, const Vector3* v);
void mtxFromForward(Matrix4* m, const Vector3* d);

// ---- Products and transforms ----
void mtxCopy(Matrix4* dst, const Matrix4* src);
void mtxCopyToArray(Matrix4* dst, const Matrix4* src, i32 count);
void mtxMul(Matrix4* dst, const Matrix4* a, const Matrix4* b);   // dst may be a or b
void mtxPreMul(Matrix4* m, const Matrix4* a);                    // m = a x m
void mtxMulArray(Matrix4* dst, const Matrix4* src, const Matrix4* m, i32 count);
void mtxMulArrayBetween(Matrix4* dst, const Matrix4* src, const Matrix4* pre,
                        const Matrix4* post, i32 count);
const Matrix4* mtxTransformPoint(const Matrix4* m, Vector3* p);  // in place, no divide
void mtxTransformPointColumn(const Matrix4* m, Vector3* p);      // transposed 3x3 + translation
void mtxTransformPoint4(const Matrix4* m, const Vector3* in, f32 out[4]);
void mtxRotateVector(const Matrix4* m, Vector3* v);
void mtxRotateVector4(const Matrix4* m, const f32 in[4], f32 out[4]);
void mtxInvRotateVector(const Matrix4* m, Vector3* v);
void mtxTranspose(Matrix4* dst, const Matrix4* src);             // in place when dst == src
f32 mtxDeterminant3(const Matrix4* m);
// Returns the 3x3 determinant; 0 (dst untouched) when the matrix is singular.
f32 mtxInverseAffine(Matrix4* dst, const Matrix4* src);
void mtxToQuat(Quaternion* out, const Matrix4* m);
void mtxToEuler(const Matrix4* m, f32* ax, f32* ay, f32* az);    // any pointer may be null
void mtxBlend(const Matrix4* a, const Matrix4* b, Matrix4* out, f32 t);

// ---- Quaternions ----
Quaternion* quatIdentity(Quaternion* q);
void quatCopy(Quaternion* dst, const Quaternion* src);
void quatMul(Quaternion* out, const Quaternion* a, const Quaternion* b);  // b turns first
void quatConjugate(Quaternion* out, const Quaternion* q);
void quatNormalize(Quaternion* q);
void quatFromAxisAngle(Quaternion* out, Vector3* axis, f32 angle);  // normalises axis in place
void quatToAxisAngle(const Quaternion* q, Vector3* axis, f32* angle);
void quatToMtx(Matrix4* m, const Quaternion* q);
void quatSlerp(const Quaternion* a, const Quaternion* b, f32 t, Quaternion* out);
void quatRotateVector(const Quaternion* q, const Vector3* in, Vector3* out);

// ---- Directions, headings and boxes (degrees) ----
void vecDirToAngles(const Vector3* dir, f32* pitch, f32* yaw);   // either pointer may be null
Vector3* vecAnglesToDir(Vector3* out, f32 pitch, f32 yaw);
f32 vecYawTo(const Vector3* from, const Vector3* to);            // heading in [0, 360)
void boxReset(f32 box[6]);
void boxAddPoint(f32 box[6], const Vector3* point);
