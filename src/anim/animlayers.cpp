// The layers and corrections of the pose until they are built: the gun pose and the
// upper-body layer are off (weight 0), the twists are identity and the corrections do
// nothing. The update calls them where they belong.
#include "anim/animlayers.h"
#include "core/maths.h"
#include "model/obinstance.h"

void animGunPoseForAnim(PropRecord*, i32, f32) {}
void animGunPoseAdvance(ModelInstance*, f32) {}
u32 animGunPoseTickMask(const ModelInstance* in) { return in->gunPose.mask; }
f32 animGunPoseWeight(i32, const ModelInstance*) { return 0.0f; }
void animGunPoseSample(PropRecord*, AnimKey*, i32) {}
void animGunPoseAimGrid(ModelInstance*, i32) {}
i32 animGunPoseIsOff(const ModelInstance*) { return 1; }
u32 animGunPoseAnim(const ModelInstance* in) { return in->gunPose.poseAnim; }
void animAimResolve(PropRecord*) {}

i32 animOverlayIsOff(const ModelInstance*) { return 1; }
void animOverlayAdvance(ModelInstance*) {}
void animOverlayApply(ModelInstance*, Quaternion*, i32) {}

void animPlayerTwist(PropRecord*, Matrix4* first, Matrix4* second) {
    mtxIdentity(first);
    mtxIdentity(second);
}
void animPostPose(ModelInstance*, PropRecord*) {}
void animUniformScale(PropRecord*, f32) {}
