// The layers folded into the pose (gun pose and aiming, the upper-body layer) and the
// procedural corrections after it, as the update calls them.
#pragma once
#include "core/types.h"

struct PropRecord;
struct ModelInstance;
struct AnimKey;
struct Matrix4;
struct Quaternion;
struct Vector3;
struct PlayerRecord;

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

// The player's stored twist (radians), bend (radians), tremble level (0..1) and tremble phase
// (degrees), one block per player record (null for none).
struct AnimPlayerPose {
    const PlayerRecord* owner;
    f32 twist, bend;
    f32 tremble, tremblePhase;
};
AnimPlayerPose* animPlayerPose(const PlayerRecord* player);

// Procedural corrections, after the bone pass and before the hierarchy.
// The twists of bones 1 and 2 of a player's character (identity for other objects).
void animPlayerTwist(PropRecord* object, Matrix4* first, Matrix4* second);
// Hidden parts, held models, spine steadying, jaw and head shake of a seen character, the
// player's lean and tremble; the character is null for objects that are not characters.
void animPostPose(ModelInstance* instance, PropRecord* character);
// After the hierarchy: a character with the uniform-scale flag is drawn at scale / modelScale2.
void animUniformScale(PropRecord* character, f32 scale);
// Scales a character uniformly (a player's camera heights follow), or back to its own scale.
void chrSetAnimScale(PropRecord* character, f32 scale);
void chrResetAnimScale(PropRecord* character);
// Turns the head bone toward a point of the world.
void animBoneLookAt(PropRecord* object, const Vector3* point);
