// The procedural corrections of the pose until they are built: the twists are identity and
// the corrections do nothing. The update calls them where they belong; the layers live in
// anim/gunpose.cpp and anim/overlay.cpp.
#include "anim/animlayers.h"
#include "core/maths.h"
#include "model/obinstance.h"

void animPlayerTwist(PropRecord*, Matrix4* first, Matrix4* second) {
    mtxIdentity(first);
    mtxIdentity(second);
}
void animPostPose(ModelInstance*, PropRecord*) {}
void animUniformScale(PropRecord*, f32) {}
