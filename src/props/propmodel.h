// World objects: what the model queries ask of an object: its model matrix, the box around
// its model, and the world position of a model point.
#pragma once
#include "core/types.h"

struct Matrix4;
struct PropRecord;
struct Vector3;

// The object's model matrix from its rotation mode and angles, with the position as
// translation when asked; in draw slots 1-3 mirrored as the slot's reflection.
void propBuildMatrix(Matrix4* out, const PropRecord* prop, i32 withTranslation, i32 slot);
// The box around the object model's visible parts in the model's frame; false without a model.
// `posed` takes the parts of a skinned model through their bones (this frame's pose).
bool propGetModelBox(const PropRecord* prop, f32 outHalf[3], f32 outCentre[3], i32 posed);
// World position of point `point` of model part `part`; false (out untouched) when the
// object, part or point does not exist.
bool propGetPartPoint(const PropRecord* prop, i32 part, i32 point, Vector3* out);
// The same, into out (left untouched when nothing exists).
void propGetPartPoint(Vector3* out, const PropRecord* prop, i32 part, i32 point);
// The same with the model matrix built straight from the position and the three angles (pitch,
// yaw, roll): a part without a bone gives the object's origin; an instance without bone
// matrices writes nothing.
void propGetPartPointDirect(const PropRecord* prop, i32 part, i32 point, Vector3* out);
