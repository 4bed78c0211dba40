// The named bones of human skeletons that the pose corrections turn: record words 3..25 of
// the skeleton record (its namedBones[word - 3]) give their bone slots.
#pragma once
#include "core/maths.h"
#include "core/types.h"

struct ModelInstance;

constexpr i32 ANIM_SKEL_HUMAN_23 = 21;     // the 23-bone human skeleton type

constexpr i32 SKEL_WORD_AIM1 = 4;          // the spine, steadied by the upper-body layer
constexpr i32 SKEL_WORD_AIM2 = 5;          // the chest
constexpr i32 SKEL_WORD_LEAN1 = 4;
constexpr i32 SKEL_WORD_LEAN2 = 6;         // the neck
constexpr i32 SKEL_WORD_SWAY1 = 14;        // the left forearm
constexpr i32 SKEL_WORD_SWAY2 = 12;        // the left hand, where the powers leave it
constexpr i32 SKEL_WORD_HEAD = 21;
constexpr i32 SKEL_WORD_JAW = 24;
// The hideable parts, named by the hidden-parts bits 0x40, 0x80, 0x100, 0x200 and 0x400.
constexpr i32 SKEL_HIDEABLE_PARTS = 5;
constexpr i32 SKEL_WORD_PARTS[SKEL_HIDEABLE_PARTS] = {25, 22, 23, 11, 13};
constexpr u32 SKEL_HIDDEN_FIRST_BIT = 0x40;

// m = r x m for an r without translation (a rotation): only the first three rows change.
void animPreRotate(Matrix4* m, const Matrix4* r);
// m = (rotation about z by angle) x m, as animPreRotate with mtxRotationZ's matrix.
void animPreRotateZ(Matrix4* m, f32 angle);
// The same given the angle's sine and cosine.
void animPreRotateZ(Matrix4* m, f32 s, f32 c);
// m = (uniform scale s) x m: the first three rows scaled.
void animPreScale(Matrix4* m, f32 s);

// The skeleton type of the instance's bind-pose row, -1 without one.
i32 animSkelType(const ModelInstance* instance);
// The bone matrix of a named word, or null when the skeleton does not name it (not a human
// skeleton, a word beyond its named count, or a slot outside the model).
Matrix4* animNamedBone(ModelInstance* instance, i32 word);

// An instance's named bones looked up once for a pass that turns several of them:
// animNamedBoneOf answers as animNamedBone for the instance as it was when taken.
struct AnimNamedBones {
    const u32* slots;  // the skeleton's bone slot per word
    u32 namedWords;    // bit word - 3: the skeleton type names the word (none without a skeleton)
    u32 slotCount;     // the model's bone matrices (none without them)
    Matrix4* bones;
};
void animNamedBonesOf(AnimNamedBones* out, ModelInstance* instance);
// The counter of the named-bone walk that stores each word (words 3..25).
constexpr i8 ANIM_NAMED_COUNTER_OF_WORD[23] = {0, 1, 2, 3, 9, 5, 10, 6, 12, 8, 11, 7, 16, 13, 17, 14, 18, 15, 4, 20, 19, 21, 22};
// The words (bit word - 3) whose counters fall below a skeleton type's named count.
constexpr u32 animNamedWordsBelow(i32 named) {
    u32 words = 0;
    for (i32 i = 0; i < 23; ++i)
        if (ANIM_NAMED_COUNTER_OF_WORD[i] < named) words |= 1u << i;
    return words;
}
inline Matrix4* animNamedBoneOf(const AnimNamedBones& b, i32 word) {
    const u32 i = static_cast<u32>(word - 3);
    if (i >= 23 || !(b.namedWords >> i & 1u)) return nullptr;
    const u32 slot = b.slots[i];
    return slot < b.slotCount ? b.bones + slot : nullptr;
}
