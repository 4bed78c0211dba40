// World objects: gathering the objects under a box, and the contacts of a moving body's
// primitive with an object's collision boxes.
#pragma once
#include "core/types.h"

struct CapsuleDims;
struct Matrix4;
struct MotionContactList;
struct PropRecord;
struct Vector3;

constexpr u32 PROP_MARK_GATHERED = 0x4;   // `marks`: listed by the running gather; the caller clears it

// The object's world box meets the box {min x, y, z, max x, y, z}.
bool propBoxMeets(const PropRecord* prop, const f32 box[6]);

// The room object (unless typeMask holds type 2), then each listed, live object with a model
// and flags 0x20 or 0x40, without 0x100 and of a type outside typeMask, whose box meets box;
// appended to out from n while below max. Returns the new n.
i32 propGatherInBox(i32 room, const f32 box[6], PropRecord** out, i32 n, i32 max, u32 typeMask);

// The OR of the hit flags; contacts go on list (a = the object, b = mover).
i32 propContactsSphere(PropRecord* prop, const Vector3* centre, f32 radius, i32 primitive, PropRecord* mover,
                       MotionContactList* list);
i32 propContactsBox(PropRecord* prop, const Vector3* centre, const Vector3* half, const Matrix4* frame,
                    i32 primitive, PropRecord* mover, MotionContactList* list);
i32 propContactsCapsule(PropRecord* prop, const Vector3* centre, const CapsuleDims* dims, const Matrix4* frame,
                        i32 primitive, PropRecord* mover, MotionContactList* list);
