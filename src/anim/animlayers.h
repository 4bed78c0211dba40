// The layers folded into the pose (gun pose and aiming, the upper-body layer) and the
// procedural corrections after it, as the update calls them.
#pragma once
#include "core/types.h"

struct PropRecord;
struct ModelInstance;
struct AnimKey;
struct Matrix4;
struct Quaternion;

// Gun-pose layer.
void animGunPoseForAnim(PropRecord* object, i32 id, f32 blend);
void animGunPoseAdvance(ModelInstance* instance, f32 seconds);   // pose crossfade and master fade
u32 animGunPoseTickMask(const ModelInstance* instance);          // mask, with the previous one in a crossfade
f32 animGunPoseWeight(i32 bone, const ModelInstance* instance);  // 0..1
void animGunPoseSample(PropRecord* object, AnimKey* out, i32 bone);
void animGunPoseAimGrid(ModelInstance* instance, i32 on);
i32 animGunPoseIsOff(const ModelInstance* instance);
u32 animGunPoseAnim(const ModelInstance* instance);
void animAimResolve(PropRecord* object);

// Upper-body layer.
i32 animOverlayIsOff(const ModelInstance* instance);
void animOverlayAdvance(ModelInstance* instance);
void animOverlayApply(ModelInstance* instance, Quaternion* rotation, i32 bone);

// Procedural corrections.
void animPlayerTwist(PropRecord* object, Matrix4* first, Matrix4* second);
void animPostPose(ModelInstance* instance, PropRecord* character);
void animUniformScale(PropRecord* character, f32 scale);
