/*
 * Works out where an object's model lies: its model matrix, the box around its selected parts and
 * the world place of a point on a part. The functions keep no state between calls and work from
 * the record and its model instance as they stand. A point passes first through its part's bone,
 * when there is one, and then through the object's own matrix, whereas the box stays in the
 * model's frame. Bone-dependent answers are therefore only as fresh as the last pose written to
 * the instance.
 */
#include "props/propmodel.h"

#include "core/maths.h"
#include "model/obinstance.h"
#include "model/obspace.h"
#include "props/prop.h"
#include "props/propmirror.h"

#include <cfloat>
#include <cstring>

void propBuildMatrix(Matrix4* out, const PropRecord* prop, i32 withTranslation, i32 slot) {
    switch (prop->rotationMode) {
    case 1:
        mtxRotationY(out, prop->yaw * MATHS_DEG_TO_RAD);
        break;
    case 2:
        mtxRotationEuler(out, prop->pitch * MATHS_DEG_TO_RAD, prop->yaw2 * MATHS_DEG_TO_RAD,
                         prop->roll * MATHS_DEG_TO_RAD);
        break;
    case 3:
        // An attached object keeps the rotation its parent's update left.
        std::memcpy(out->m, prop->rotation, sizeof out->m);
        break;
    default:
        mtxIdentity(out);
        break;
    }
    // Mode 3 copies a whole stored matrix, so the fourth column and the translation are set again
    // here for every mode. Mirroring comes last because it works on the finished slot 0 matrix.
    out->m[3] = out->m[7] = out->m[11] = 0.0f;
    out->m[15] = 1.0f;
    out->m[12] = withTranslation ? prop->position[0] : 0.0f;
    out->m[13] = withTranslation ? prop->position[1] : 0.0f;
    out->m[14] = withTranslation ? prop->position[2] : 0.0f;
    // A reflection slot: the world axis of its mirror turned over, the position mirrored.
    if (slot > 0) propMirrorMatrix(out, prop, slot, withTranslation);
}

bool propGetModelBox(const PropRecord* prop, f32 outHalf[3], f32 outCentre[3], i32 posed) {
    const ModelInstance* inst = prop ? prop->model.get() : nullptr;
    const ModelHeader* h = inst ? inst->model.get() : nullptr;
    if (!h) return false;
    // A skinned part's box lies in its bone's frame: in the pose it is taken through the bone.
    const bool boned = posed && h->skin > 0 && inst->boneMatrices && !(prop->flags & PROP_FLAG_POSE_FROZEN);
    // The bounds start inverted so that the first selected part sets both ends. Parts spanning -1
    // to 1 and 0 to 4 on an axis give -1 to 4, hence centre 1.5 and half extent 2.5.
    f32 mn[3] = {FLT_MAX, FLT_MAX, FLT_MAX}, mx[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
    bool any = false;
    for (i32 i = 0; i < h->partCount; ++i) {
        const ModelPart* p = obPart(h, i);
        if (!obPartSelected(inst, p)) continue;
        any = true;
        f32 half[3] = {p->halfExtents[0], p->halfExtents[1], p->halfExtents[2]};
        f32 centre[3] = {p->centre[0], p->centre[1], p->centre[2]};
        if (boned)
            if (const Matrix4* bone = obPartBoneMatrix(inst, p)) propBoxTransform(bone, half, centre);
        for (i32 k = 0; k < 3; ++k) {
            mn[k] = centre[k] - half[k] < mn[k] ? centre[k] - half[k] : mn[k];
            mx[k] = centre[k] + half[k] > mx[k] ? centre[k] + half[k] : mx[k];
        }
    }
    // With no part selected the bounds are still inverted, so the outputs are left untouched.
    if (!any) return false;
    for (i32 k = 0; k < 3; ++k) {
        outCentre[k] = (mn[k] + mx[k]) * 0.5f;
        outHalf[k] = (mx[k] - mn[k]) * 0.5f;
    }
    return true;
}

bool propGetPartPoint(const PropRecord* prop, i32 part, i32 point, Vector3* out) {
    const ModelInstance* inst = prop ? prop->model.get() : nullptr;
    const ModelHeader* h = inst ? inst->model.get() : nullptr;
    if (!h || part < 0 || part >= h->partCount) return false;
    const ModelPart* p = obPart(h, part);
    if (point < 0 || point >= p->pointCount || !p->points) return false;
    const f32* pos = p->points.get()[point].pos;
    Vector3 v = {pos[0], pos[1], pos[2]};
    ObSpaces s;
    obSpacesOpen(&s, inst);
    // The bone step must precede the object step, since a skinned point is stored in its bone's
    // frame.
    if (s.skinned)
        if (const Matrix4* bone = obPartBoneMatrix(inst, p)) v = obPointOut(bone, v);
    if (s.hasMatrix) v = obPointOut(&s.object, v);
    *out = v;
    return true;
}

void propGetPartPoint(Vector3* out, const PropRecord* prop, i32 part, i32 point) {
    if (out) propGetPartPoint(prop, part, point, out);
}

void propGetPartPointDirect(const PropRecord* prop, i32 part, i32 point, Vector3* out) {
    const ModelInstance* inst = prop ? prop->model.get() : nullptr;
    const ModelHeader* h = inst ? inst->model.get() : nullptr;
    if (!out || !h || !inst->boneMatrices || part < 0 || part >= h->partCount) return;
    const ModelPart* p = obPart(h, part);
    Matrix4 m;
    mtxTranslationEuler(&m, prop->position[0], prop->position[1], prop->position[2], prop->pitch * MATHS_DEG_TO_RAD,
                        prop->yaw2 * MATHS_DEG_TO_RAD, prop->roll * MATHS_DEG_TO_RAD);
    // A bad point index is not a failure here: v stays zero, so a part with a bone answers with
    // the bone's origin.
    Vector3 v = {0.0f, 0.0f, 0.0f};
    if (const Matrix4* bone = obPartBoneMatrix(inst, p)) {
        if (point >= 0 && point < p->pointCount && p->points) {
            const f32* pos = p->points.get()[point].pos;
            v = {pos[0], pos[1], pos[2]};
        }
        v = obPointOut(bone, v);
    }
    *out = obPointOut(&m, v);
}
