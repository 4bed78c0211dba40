// Models: contact and overlap queries of a sphere (possibly swept), an oriented box and a
// capsule against an instance's parts, and the batches of a part under a box.
#pragma once
#include "core/types.h"

struct CapsuleDims;
struct Matrix4;
struct ModelInstance;
struct MotionContactList;
struct PropRecord;
struct Vector3;

constexpr i32 OB_BOX_BATCHES_MAX = 250;              // per pass
constexpr i32 OB_BOX_BATCHES_MASK = 256;             // one byte per batch index
constexpr i32 OB_BOX_POLY_CONTACTS = 8;
constexpr i32 OB_CAPSULE_POLY_CONTACTS = 4;

// What obBoxBatches writes: 1,762 bytes.
struct ObBoxBatches {
    u16 count[3];                                    // passes 0, 1, 2
    u16 batch[3][OB_BOX_BATCHES_MAX];
    u8 mask[OB_BOX_BATCHES_MASK];                    // bit k: listed for pass k
};
static_assert(sizeof(ObBoxBatches) == 1762);

// Contacts of each touching point go on `list` (a = the instance's owner, b = `other`,
// primitive = `kind`); shape contacts carry part -1, polygon contacts the material index.
// Sweeps keep polygon contacts with a time below 1.0, sorted by depth. Non-zero (the
// number of contacts added) when any was added.
i32 obSweepSphereModel(ModelInstance* instance, const Vector3* start, const Vector3* delta, f32 radius, i32 kind,
                       PropRecord* other, MotionContactList* list, i32 glass, u32 excludedFlags);
i32 obOverlapSphereModel(ModelInstance* instance, const Vector3* centre, f32 radius, i32 kind, PropRecord* other,
                         MotionContactList* list, i32 glass, u32 excludedFlags);
i32 obBoxModel(ModelInstance* instance, const Vector3* centre, const Vector3* half, const Matrix4* frame, i32 kind,
               PropRecord* other, MotionContactList* list, i32 glass);
i32 obCapsuleModel(ModelInstance* instance, const Vector3* centre, const CapsuleDims* dims, const Matrix4* frame,
                   i32 kind, PropRecord* other, MotionContactList* list, i32 glass);

// The batches of `part` with a polygon in `box` (part space), once per pass. Returns 0.
i32 obBoxBatches(ModelInstance* instance, ObBoxBatches* out, i32 part, const f32 box[6]);
