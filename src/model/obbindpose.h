// Table skeletons: the bind pose sampled into an instance's bone matrices, the rigid-part
// maps, the named bones of human skeletons and the one-time conversion of a model's parts
// into the space of their bones.
#pragma once
#include "core/types.h"

struct BindPoseRow;
struct Matrix4;
struct ModelHeader;
struct ModelInstance;
struct PropDef;
struct SkeletonRecord;

constexpr i32 OB_BIND_MAX_BONES = 64;   // bones a bind pose samples at most
constexpr u32 SKELETON_RIGID_SKINNED = 4;  // per-part value of skinned parts at the named word 21

// Samples the bind animation into the instance's bone matrices and the record's bind
// matrices, maps the rigid parts, builds the hierarchy and, with `convert`, moves the
// model's parts into bone space.
void obBindPose(ModelInstance* instance, PropDef* definition, i32 bindAnimId, i32 convert);
// Rigid parts in index order take the sampled matrices (work[counter]); kind-2 parts their
// first child's. Parts whose bone slot lies outside the model are refused (logged).
void obMapRigidBones(ModelInstance* instance, SkeletonRecord* record, const Matrix4* work, i32 sampled);
void obNamedBones(const BindPoseRow* row, SkeletonRecord* record, const ModelHeader* model);
void obRigidIndexTree(SkeletonRecord* record, const ModelHeader* model);
i32 obCountRigidBefore(const ModelHeader* model, i32 part);
// 0 for skeletons without named bones.
constexpr i32 obNamedCount(i32 skeletonType) {
    switch (skeletonType) {
    case 0:
    case 10: return 19;
    case 1: return 21;
    case 21: return 23;
    case 39: return 25;
    default: return 0;
    }
}

void obBindPartTree(ModelInstance* instance, i32 part, const f32 origin[3]);
// Moves one part into bone space: skinned vertices by their slot's bone, rigid ones by
// `matrix` (null: their own bone). Nothing when the model is already bone-relative.
void obBindPart(ModelInstance* instance, i32 part, const f32 origin[3], const Matrix4* matrix);
void obBindPartExtras(ModelInstance* instance, i32 part, const Matrix4* matrix);
void obRebindPart(ModelInstance* instance, i32 part, const Matrix4* matrix);

// The axes byte of a collision polygon for its normal (bits 6-7 kept from `axes`).
u8 obPolygonAxes(const f32 normal[3], u8 axes);
