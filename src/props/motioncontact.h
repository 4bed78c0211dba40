// Rigid-body motion: the contact record that moving bodies and the model and glass
// queries fill, its pool of 500 and the list operations.
#pragma once
#include "core/maths.h"

struct PropRecord;

constexpr i32 MOTION_CONTACT_MAX = 500;
constexpr u16 MOTION_PRIMITIVE_KIND4 = 0x800;   // primitive bit: a contact of kind 4

// One touching point.
struct MotionContact {               // 80 bytes: 68 of fields, padded
    Vector3 point;                   // world
    f32 normalSpeed;                 // sort key of sorted lists; negative: approaching
    Vector3 normal;                  // unit, from the other object towards the body
    Ptr32<PropRecord> body;
    f32 bounce;
    Ptr32<PropRecord> other;
    i16 primitive;
    i16 kind;                        // 0 static, 1 two bodies, 3 character, 4 static unmeasured, 5 water
    i32 otherPart;                   // -1 none
    f32 depth;                       // below 0 while overlapping
    Ptr32<MotionContact> next;
    Vector3 anchor;                  // kind 0: the point in the body frame
    u8 pad[12];
};
static_assert(sizeof(MotionContact) == 80);
static_assert(offsetof(MotionContact, normal) == 16);
static_assert(offsetof(MotionContact, primitive) == 40);
static_assert(offsetof(MotionContact, otherPart) == 44);
static_assert(offsetof(MotionContact, next) == 52);
static_assert(offsetof(MotionContact, anchor) == 56);

// What a collision pass hands every query: the list head, then two flag bytes of the body
// being tested (its flags 0x1000 and 0x8). A set first byte keeps glass from breaking.
struct MotionContactList {
    Ptr32<MotionContact> head;
    u8 flags[2];
    u8 pad[2];
};
static_assert(sizeof(MotionContactList) == 8);

// Null when the pool is empty (and before its first reset).
MotionContact* motionContactAlloc();
void motionContactPoolReset();
i32 motionContactFreeCount();        // -1 before the first reset
// The pool back to its state before the first reset (level start).
void motionContactPoolClear();
void motionContactPush(MotionContactList* list, MotionContact* c);
// Before the first contact whose normalSpeed is greater (after equal ones).
void motionContactInsertSorted(MotionContactList* list, MotionContact* c);
// a: the object whose geometry was touched, b: the moving object (the body).
void motionContactInit(MotionContact* c, const Vector3* point, const Vector3* normal, f32 normalSpeed, f32 depth,
                       i32 primitive, PropRecord* a, PropRecord* b, i32 otherPart);

struct CapsuleDims;
struct Matrix4;

// Every primitive of body `handle`'s model against one shape; each touching point becomes a
// contact with a = the body's prop and b = hitProp (so the contact belongs to hitProp's body
// and its normal points from the body's primitive towards the shape). The sphere test answers
// 0 or 1, the others the number of points found.
i32 motionCollideSphere(u32 handle, const Vector3* centre, f32 radius, i32 primitive, PropRecord* hitProp,
                        MotionContactList* list);
i32 motionCollideBox(u32 handle, const Vector3* centre, const Vector3* half, const Matrix4* frame, i32 primitive,
                     PropRecord* hitProp, MotionContactList* list);
i32 motionCollideCapsule(u32 handle, const Vector3* centre, const CapsuleDims* dims, const Matrix4* frame,
                         i32 primitive, PropRecord* hitProp, MotionContactList* list);
// Non-zero when otherHandle is 0, mask is 0 or the other body's group meets mask.
i32 motionCanCollide(u32 otherHandle, u32 mask);
// Merges near-duplicate contacts of one body (points within 0.05: the normals averaged and
// the deeper depth kept) and drops opposed contacts behind another's plane.
MotionContact* motionContactReduce(MotionContact* list);
