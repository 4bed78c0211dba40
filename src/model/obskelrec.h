// The skeleton record of a prop definition: the maps between model parts, animated bones
// and bone slots, the named bones of human skeletons and the bind matrices.
#pragma once
#include "core/types.h"

struct Matrix4;

constexpr i32 SKEL_NAMED_WORDS = 23;       // words 3..25
constexpr i32 SKEL_NAMED_MATRICES = 7;     // words 27..33
constexpr u32 SKEL_RECORD_WORDS_BYTES = 144;
constexpr i32 SKEL_DEFAULT_BONES = 50;     // sizes when the definition has no model
constexpr i32 SKEL_DEFAULT_PARTS = 60;
constexpr u32 SKEL_RIGID_SKINNED_MARK = 4; // per-part value of marked skinned parts

struct SkeletonRecord {
    Ptr32<u32> boneMap;                    // animated bone -> bone slot, one per skin word
    Ptr32<u32> partMap;                    // part -> animated bone
    f32 rootHeight;                        // y translation of bone slot 0 after the bind pose
    u32 named[SKEL_NAMED_WORDS];           // words 3..25: named bone slots
    Ptr32<u32> perPart;                    // rigid index of the part or its nearest rigid ancestor
    Ptr32<Matrix4> namedMatrices[SKEL_NAMED_MATRICES];
    Ptr32<Matrix4> bindMatrices;           // 64 bytes per bone; null for the model's own skeleton
    u32 word35;
};
static_assert(sizeof(SkeletonRecord) == SKEL_RECORD_WORDS_BYTES);
static_assert(offsetof(SkeletonRecord, named) == 12);
static_assert(offsetof(SkeletonRecord, perPart) == 104);
static_assert(offsetof(SkeletonRecord, bindMatrices) == 136);

// The word of the record that named counter c fills (3..25), -1 past the list.
i32 obNamedBoneWord(i32 counter);
