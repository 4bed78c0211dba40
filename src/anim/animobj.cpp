// The object, character and neighbouring-module fields the animation core uses, and the
// character core's accessor table (neutral until the character records exist).
#include "anim/anim.h"
#include "anim/animobj.h"
#include "camera/camera.h"
#include "core/maths.h"
#include "game/game.h"
#include "model/obinstance.h"
#include "model/obskeleton.h"
#include "props/body.h"
#include "props/prop.h"
#include "vm/vm.h"
#include "world/floor.h"

#include <cstring>

namespace {

// The posed-flags word of each object: the object record has no field for it.
u32 s_posed[PROP_MAX + 1];

u32 neutralFlags(const PropRecord*) { return 0; }
u64 neutralMask(const PropRecord*) { return 0; }
f32 neutralScale(const PropRecord*) { return 1.0f; }
i32 neutralPlayer(const PropRecord*) { return -1; }

const AnimChrAccess NEUTRAL_CHR = {neutralFlags, neutralFlags, neutralFlags, neutralMask,
                                   neutralScale, neutralScale, neutralPlayer};
const AnimChrAccess* s_chr = &NEUTRAL_CHR;

i32 propIndex(const PropRecord* object) {
    const PropRecord* array = propGetArray();
    if (!array || object < array || object >= array + PROP_MAX) return PROP_MAX;
    return static_cast<i32>(object - array);
}

}  // namespace

ModelInstance* animObjInstance(const PropRecord* object) { return object ? object->model.get() : nullptr; }
u32 animObjType(const PropRecord* object) { return object->type; }
u32* animObjFlags(PropRecord* object) { return &object->flags; }
f32* animObjPosition(PropRecord* object) { return object->position; }
f32* animObjYaw(PropRecord* object) { return &object->yaw; }
// The yaw the animation turns: the record's second yaw, set with the yaw at creation.
f32* animObjAnimYaw(PropRecord* object) { return &object->yaw2; }
u32 animObjSeenMask(const PropRecord* object, i32 which) { return which ? object->prevViewMask : object->viewMask; }
u32* animObjPosedFlags(PropRecord* object) { return &s_posed[propIndex(object)]; }
u32* animObjFrameFlags(PropRecord* object) { return &object->viewMask; }
f32* animObjHalfExtents(PropRecord* object) { return object->halfExtents; }
f32* animObjCentreOffset(PropRecord* object) { return object->centreOffset; }
void* animObjExt(const PropRecord* object) { return object->ext.get(); }
i32 animObjIsPlayerControlled(const PropRecord* object) { return object->ownerPlayer ? 1 : 0; }
i32 animObjIsSeen(const PropRecord* object) { return ((object->viewMask | object->prevViewMask) & 0xffff) != 0; }

void animSetChrAccess(const AnimChrAccess* access) { s_chr = access ? access : &NEUTRAL_CHR; }
const AnimChrAccess& animChr() { return *s_chr; }
i32 animPlayerCount() { return g_gameSetupCurrent.playerCount; }

// ---- Neighbouring services ----------------------------------------------------------------------

// The skill settings keep one animation speed factor, 1.0 on every skill.
f32 animGlobalSpeedFactor() { return 1.0f; }
i32 animCutsceneRunning() { return vmIsCutsceneRunning() != 0; }
// No camera override mode exists yet.
i32 animCameraOverride() { return 0; }
u32 animActiveCameraFlags() { return currentCamera ? currentCamera->flags : 0; }

f32 animFloorHeight(const f32 position[3], f32 range) {
    const Vector3 p = {position[0], position[1], position[2]};
    return floorGetHeight(&p, range, 0.0f, nullptr, nullptr, 0, 0);
}

// The character movement routines are not built: every move reaches its target.
u32 animMoveChrAlt(PropRecord*, const f32*, f32*) { return 0; }
u32 animMoveChr(PropRecord*, const f32*, f32*) { return 0; }

void animBuildObjectMatrix(Matrix4* out, PropRecord* object) {
    mtxTranslationRotY(out, object->position[0], object->position[1], object->position[2],
                       object->yaw * MATHS_DEG_TO_RAD);
}

// Bodies: the heading difference between the root of one animation's last key and the
// next one's first key; bodies may always animate; no drop records yet.
f32 animBodyHeadingDelta(i32 fromId, i32 toId) {
    const AnimData* a = animGetData(fromId);
    const AnimData* b = animGetData(toId);
    if (!a || !b || a->channelCount < 1 || b->channelCount < 1) return 0.0f;
    AnimKey ka{}, kb{};
    animSampleKey(a, 0, a->keyCount - 1, &ka, 1.0f);
    animSampleKey(b, 0, 0, &kb, 1.0f);
    Quaternion qa = {ka.rot[0], ka.rot[1], ka.rot[2], ka.rot[3]}, qb = {kb.rot[0], kb.rot[1], kb.rot[2], kb.rot[3]};
    Matrix4 ma, mb;
    quatToMtx(&ma, &qa);
    quatToMtx(&mb, &qb);
    f32 ya, yb;
    mtxToEuler(&ma, nullptr, &ya, nullptr);
    mtxToEuler(&mb, nullptr, &yb, nullptr);
    f32 d = (ya - yb) * MATHS_RAD_TO_DEG;
    while (d > 180.0f) d -= 360.0f;
    while (d <= -180.0f) d += 360.0f;
    return d;
}

i32 animBodyMayAnimate(PropRecord* object) { return bodyMayAnimate(object) ? 1 : 0; }
f32 animBodyDropScale(PropRecord*) { return 1.0f; }

// ---- The instance's skeleton ----------------------------------------------------------------------

i32 animSkelSlotCount(const ModelInstance* in) {
    const ModelHeader* h = in->model.get();
    return h && h->skin > 0 ? h->skin : 0;
}

i32 animSkelBoneCount(const ModelInstance* in) {
    const BindPoseRow* row = in->skeletonRow.get();
    if (row) return animSkeletonBoneCount(row->skeletonType);
    return animSkelSlotCount(in);
}

i32 animSkelBoneSlot(const ModelInstance* in, i32 bone) {
    const SkeletonRecord* s = in->skeleton.get();
    if (bone < 0) return -1;
    if (!s || !s->boneMap) return bone;
    if (bone >= animSkelSlotCount(in)) return -1;
    return static_cast<i32>(s->boneMap.get()[bone]);
}

const Matrix4* animSkelDefault(const ModelInstance* in, i32 bone) {
    const SkeletonRecord* s = in->skeleton.get();
    // The record holds one bind matrix per bone slot of the model.
    if (!s || !s->bindMatrices || bone < 0 || bone >= animSkelBoneCount(in) || bone >= animSkelSlotCount(in))
        return nullptr;
    return s->bindMatrices.get() + bone;
}
