// Skeletons: the per-definition skeleton record and the set-up of an instance's skeleton.
#pragma once
#include "core/types.h"

struct Matrix4;
struct ModelHeader;
struct ModelInstance;
struct PropDef;

constexpr i32 SKELETON_NAMED_BONES = 23;   // record words 3-25
constexpr i32 SKELETON_NAMED_MATRICES = 7; // record words 27-33
constexpr i32 SKELETON_DEFAULT_BONES = 50; // sizes of a definition without a model
constexpr i32 SKELETON_DEFAULT_PARTS = 60;

// One per prop definition, shared by every instance of it; the storage follows the words.
struct SkeletonRecord {
    Ptr32<u32> boneMap;                    // animated bone -> bone slot, one per skin bone
    Ptr32<u32> partMap;                    // part -> animated bone
    f32 rootHeight;                        // y translation of bone slot 0 after the bind pose
    u32 namedBones[SKELETON_NAMED_BONES];  // bone slots of named bones (human skeletons)
    Ptr32<u32> rigidIndex;                 // per part: its rigid index, or its rigid ancestor's
    Ptr32<Matrix4> named[SKELETON_NAMED_MATRICES];
    Ptr32<Matrix4> bindMatrices;           // 64 bytes per bone
    u32 word35;
};
static_assert(sizeof(SkeletonRecord) == 144);
static_assert(offsetof(SkeletonRecord, rigidIndex) == 26 * 4);
static_assert(offsetof(SkeletonRecord, bindMatrices) == 34 * 4);

// Bytes of a record for a model (null: the default bone and part counts). With matrices:
// (bones x 68 + parts x 8 + 607) & ~15; without (the model's own skeleton):
// ((bones + 2 x parts) x 4 + 159) & ~15.
u32 obSkeletonRecordSize(const ModelHeader* model, bool withMatrices);
// A record laid out for the definition's model, in the model's reserved skeleton buffer when
// that holds the size, else in level memory; its storage zeroed. Null when the model's
// counts are negative.
SkeletonRecord* obCreateSkeletonRecord(PropDef* definition, bool withMatrices);

// Makes the definition's skeleton record (once) and sets the instance's skeleton fields;
// `convert` asks for the one-time conversion of the model into bone space.
void obSetupSkeleton(ModelInstance* instance, PropDef* definition, i32 convert);
// Skeleton id 3: a record without matrices built once per definition from the model's own
// parts, its rigid parts mapped to bones.
void obSetupModelSkeleton(ModelInstance* instance, PropDef* definition);
