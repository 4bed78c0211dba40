// Reflections of objects in reflective floors and mirror walls, and the drawing helpers that
// place an object in one of its draw slots (0 the object, 1-3 its reflections).
#pragma once
#include "core/types.h"

struct Matrix4;
struct PropRecord;
struct Vector3;

constexpr u32 PROP_MIRROR_X = 1;                  // across a plane of constant x
constexpr u32 PROP_MIRROR_FLOOR = 2;              // across a horizontal plane
constexpr u32 PROP_MIRROR_Z = 3;                  // across a plane of constant z
constexpr u32 PROP_MIRROR_HIDDEN = 0x40000000u;   // not seen in the direct view
constexpr u32 PROP_MIRROR_RECOMPUTE = 0x80000000u;

// The object's reflection slots from its room, when asked (mirrorModes bit 31).
void propComputeReflections(PropRecord* prop);
bool propVisibleInSlot(PropRecord* prop, i32 slot);
// position + centreOffset; an object in camera space through the current camera.
void propGetCentre(Vector3* out, const PropRecord* prop);
// The position (what 0), centre offset (1) or centre (2) of the object in a draw slot.
void propMirrorPoint(Vector3* out, const PropRecord* prop, i32 slot, i32 what);
// Mirrors a model matrix built for slot 0 into the slot's reflection.
void propMirrorMatrix(Matrix4* m, const PropRecord* prop, i32 slot, i32 withTranslation);
// The object's world box widened to its mirrored centres in the slots it is seen in.
void propReflectedBox(PropRecord* prop, Vector3 corners[8]);
void propReflectedBounds(PropRecord* prop, f32 min[3], f32 max[3]);

// What the reflections and the room draw read of a character's record (false / null for an
// object without one): the floor its movement stored, whether it is down or held by a player,
// its visual record.
struct ChrFx;
bool propChrFloor(const PropRecord* chrProp, const void** outFace, f32* outHeight);
bool propChrIsDown(const PropRecord* chrProp);
bool propChrIsHeld(const PropRecord* chrProp);
ChrFx* propChrFx(const PropRecord* chrProp);
