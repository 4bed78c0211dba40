// Inside the model hit tests and contact queries: the owner's spaces, the checked view of
// one collision polygon, and the bounds of a tree walk.
#pragma once
#include "core/maths.h"
#include "model/ob.h"
#include "model/obspace.h"

struct ModelInstance;
struct PropRecord;

constexpr i32 OB_TREE_DEPTH_MAX = 64;       // deeper trees are cut off (logged once)
constexpr u32 OB_OWNER_NOT_DRAWN = 0x100;   // owner flags bit 8: not drawn, a skinned model not hit
constexpr u32 OB_OWNER_BONES = 0x1;         // owner marks bit 0: bones in use
constexpr u32 OB_OWNER_TYPE_ROOM = 2;
constexpr u32 OB_OWNER_TYPE_TWO_SIDED2 = 0x10000;  // its pass-2 polygons are two-sided

// The owner's world box: position plus centre offset, plus and minus the half extents.
void obOwnerWorldBox(const PropRecord* owner, f32 out[6]);
// Batches before the end mark of each pass (0 without a list).
struct ObPassBatches {
    i32 count[3];
};
void obPassBatchesOpen(ObPassBatches* out, const ModelPart* part);

// One collision polygon made safe to test: its pass (0..2) and batch lie in the part's
// lists and its vertex indices inside the batch.
struct ObPoly {
    const ModelPolygon* poly;
    const ModelBatch* batch;
    const ModelMaterial* material;   // null: none
    const void* vertices;            // the batch's first vertex
    i32 pass;
    i32 batchIndex;
};
bool obPolyOpen(ObPoly* out, const ModelHeader* h, const ModelPart* part, const ModelCollision* c,
                const ObPassBatches& batches, i32 index);
// The polygon's first polygon index and count of a leaf, clamped to the record's polygons.
void obLeafRange(const ModelCollision* c, const ModelCollisionNode* node, i32* first, i32* count);
// Polygons of pass 0 and 2 are one-sided, except pass 2 on an owner of type 0x10000.
u32 obPolyOneSided(const PropRecord* owner, i32 pass);
// The tree was cut at OB_TREE_DEPTH_MAX.
void obTreeTooDeep();
// Steps of one tree walk: a node costs one, a leaf its polygons. Children and leaf ranges
// are 16-bit, so a sound tree is walked in fewer steps (each node and polygon once); a walk
// that runs out (a tree that loops or shares nodes) stops there, logged once.
constexpr u32 OB_TREE_STEPS_MAX = 0x40000;
struct ObTreeSteps {
    u32 left = OB_TREE_STEPS_MAX;
};
// False once the walk has no `cost` steps left.
bool obTreeStep(ObTreeSteps* steps, u32 cost);
