/*
 * Turns the beam descriptors in a model's parts into world-space records held by an object.
 * Placement walks parts and their descriptors in one fixed order, which pairs each descriptor with
 * a record and gives the index used for lookup. Set-up must come before the per-frame update,
 * which refreshes place and direction but not the descriptor link or scale. A separate static
 * record is filled from a constant descriptor at reset.
 */
#include "fx/lightbeam.h"

#include "model/ob.h"
#include "model/obinstance.h"
#include "props/prop.h"
#include "props/propmodel.h"

namespace {

constexpr FxLightBeamDesc FIXED_BEAM = {0u, -1, {19.26f, -22.58f, 6.43f}, {0.0f, -1.0f, 0.0f}, 4.5f, 1.6f,
                                        {0x7F736E7Fu, 0x7F6E5A7Fu}};
FxLightBeam s_default;

// The bone matrix a part is drawn with: a rigid model's parts have the instance's one.
const Matrix4* partBone(const ModelInstance* in, const ModelHeader* h, const ModelPart* part) {
    // A rigid model counts as having one bone, so only bone 0 passes the range test below.
    const i32 bones = h->skin > 0 ? h->skin : 1;
    if (!in->boneMatrices || part->bone < 0 || part->bone >= bones) return nullptr;
    return reinterpret_cast<const Matrix4*>(in->boneMatrices.get()) + part->bone;
}

}  // namespace

void fxLightBeamInit(FxLightBeam* beam, const FxLightBeamDesc* desc) {
    if (!beam || !desc) return;
    beam->desc = desc;
    beam->position = desc->position;
    beam->direction = desc->direction;
    beam->scale = 1.0f;
}

void fxLightBeamPlace(PropRecord* object, i32 update) {
    const ModelInstance* in = object ? object->model.get() : nullptr;
    const ModelHeader* h = in ? in->model.get() : nullptr;
    Ptr32<FxLightBeam>* beams = object ? static_cast<Ptr32<FxLightBeam>*>(object->generators.get()) : nullptr;
    // A room object's lists are its model's own: nothing of its own to place.
    if (!h || !beams || object->generatorCount <= 0 || object->type == PROP_TYPE_ROOM) return;
    Matrix4 m;
    // One matrix serves all the object's beams, so it is built once before the walk.
    propBuildMatrix(&m, object, 1, 0);
    i32 n = 0;
    for (i32 i = 0; i < h->partCount && n < object->generatorCount; ++i) {
        const ModelPart* part = obPart(h, i);
        const FxLightBeamDesc* descs = reinterpret_cast<const FxLightBeamDesc*>(part->listE.get());
        for (i32 k = 0; descs && k < part->countE && n < object->generatorCount; ++k) {
            // The counter moves on even past a null record, so later descriptors keep their own
            // records.
            FxLightBeam* b = beams[n++].get();
            if (!b) continue;
            if (update == 0) {
                fxLightBeamInit(b, &descs[k]);
            } else {
                // Starting from the descriptor each time stops the transforms from piling up on
                // last frame's world place.
                b->position = descs[k].position;
                b->direction = descs[k].direction;
                if (const Matrix4* bone = partBone(in, h, part)) {
                    mtxTransformPoint(bone, &b->position);
                    mtxRotateVector(bone, &b->direction);
                }
            }
            // The object's matrix comes last, after any bone. Directions are only rotated, never
            // moved.
            mtxTransformPoint(&m, &b->position);
            mtxRotateVector(&m, &b->direction);
        }
    }
}

FxLightBeam* fxLightBeamOf(const PropRecord* object, i32 index) {
    if (!object || index < 0 || index >= object->generatorCount || !object->generators) return nullptr;
    return static_cast<Ptr32<FxLightBeam>*>(object->generators.get())[index].get();
}

const FxLightBeam* fxLightBeamDefault() { return &s_default; }

// Nothing is allocated, updated or drawn for light beams on this platform.
void fxLightBeamAllocate() {}
void fxLightBeamReset() { fxLightBeamInit(&s_default, &FIXED_BEAM); }
void fxLightBeamTick() {}
void fxLightBeamDraw() {}
