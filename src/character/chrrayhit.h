// Body hit tests: segments and moving capsules against a character's body, as one sphere,
// as the capsules (or triangles) of its model's rigid parts, or as one thin capsule; and the
// memory of the body part the last accepted hit struck.
#pragma once
#include "core/types.h"

struct CapsuleDims;
struct ChrRecord;
struct Matrix4;
struct PropRecord;
struct Vector3;

// chrRayHitTest flags.
constexpr u32 CHR_RAY_THIN_CAPSULE = 0x1;   // the thin capsule even for a detailed body
constexpr u32 CHR_RAY_TRIANGLES = 0x2;      // the parts' triangles instead of their capsules
constexpr u32 CHR_RAY_SPHERE = 0x20;        // the body sphere when the character has one

constexpr f32 CHR_BODY_CAPSULE_RADIUS = 0.09f;
constexpr u32 CHR_FLAG3_BODY_SPHERE = 0x1000;

// Body zones of parts that win over any nearer hit on another part (the head's).
bool chrIsPriorityZone(i32 zone);

// The segment from `from` along `delta` to `to` (null: from + delta) against the body: 1 with
// the point and the outward normal (either may be null); the part hit becomes the pending part.
// noBoxTest skips the object's box test of a detailed body.
i32 chrRayHitTest(PropRecord* obj, const Vector3* from, const Vector3* delta, const Vector3* to, i32 noBoxTest,
                  Vector3* outPoint, Vector3* outNormal, u32 flags);
// A moving capsule (centre, dims, frame rows) against the capsules of the body's parts; the
// kind (body zone) of the part hit.
i32 chrCapsuleHitTest(PropRecord* obj, const Vector3* centre, const CapsuleDims* dims, const Matrix4* frame,
                      Vector3* outPoint, Vector3* outNormal, i32* outKind);
void chrBodyCapsule(const ChrRecord* chr, Vector3* outTop, Vector3* outBottom, f32* outRadius);
i32 chrBodySphere(const ChrRecord* chr, Vector3* outCentre, f32* outRadius);

void chrSetPendingPart(PropRecord* obj, i32 part);
void chrRecordHit(PropRecord* obj, i32 part);
void chrRecordPendingHit(PropRecord* obj);
// The object collision code accepts the pending part of the ray test for the object of handle.
void chrCommitHitPart(u32 handle);
// The committed hit as a whole (the object's handle and the part), read and put back by a walk
// that tests several object lists and keeps the hit of one of them.
void chrGetCommittedHit(u32* outHandle, i32* outPart);
void chrSetCommittedHit(u32 handle, i32 part);
// The part of the last hit when it struck obj; 0 otherwise.
i32 chrGetLastHitPart(const PropRecord* obj);
// The body zone (0..22) of the part the last hit struck on obj; -1 when the last hit was not
// on obj or its model gives that part no zone.
i32 chrLastHitZone(const PropRecord* obj);
// The body zone of a model part (its zone byte); -1 outside the model.
i32 chrPartZone(const PropRecord* obj, i32 part);
void chrHitMemoryReset();  // from the records' reset
// Tests: the triangle test of a detailed body tries every part by its capsule first, without
// the kept bounds of the body's model and pose (their answers must be the same).
void chrRayHitPlainForTests(bool plain);
