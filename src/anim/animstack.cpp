// The bone matrix stack of the bind-pose conversion, and two small helpers.
#include "anim/anim.h"
#include "anim/animobj.h"
#include "model/obinstance.h"
#include "platform/win32_log.h"

#include <cstring>

namespace {

// Slot s_depth holds the pushed top, and slot 0 starts as identity. A product made without a push
// waits one slot higher, and s_pending makes animMatrixTop look there.
Matrix4 s_slots[ANIM_MATRIX_STACK_SLOTS];
i32 s_depth;
i32 s_pending;
Matrix4* s_base;
bool s_ready;

void ready() {
    if (s_ready) return;
    mtxIdentity(&s_slots[0]);
    s_ready = true;
}

}  // namespace

void animMatrixStackReset() {
    mtxIdentity(&s_slots[0]);
    s_depth = 0;
    s_pending = 0;
    s_ready = true;
}

void animMatrixBaseSet(Matrix4* matrices) { s_base = matrices; }
Matrix4* animMatrixBase() { return s_base; }

// Bit 1 of mode multiplies by the current top, bit 0 keeps the result as a new level. Mode 0
// overwrites the top in place.
i32 animMatrixPush(const Matrix4* matrix, i32 mode) {
    ready();
    const bool product = mode & 2;
    const bool push = mode & 1;
    const i32 target = product || push ? s_depth + 1 : s_depth;
    // A product needs a free slot even without a push, so mode 2 also fails on the last level,
    // with nothing changed.
    if (target >= ANIM_MATRIX_STACK_SLOTS) {
        logPrintf("animMatrixPush: the bone matrix stack holds %d matrices\n", ANIM_MATRIX_STACK_SLOTS);
        return 0;
    }
    if (product) {
        Matrix4 m;
        // Multiplies by the pushed top and not by a pending product, so two mode 2 calls in a row
        // do not chain.
        mtxMul(&m, matrix, &s_slots[s_depth]);
        s_slots[target] = m;
    } else {
        s_slots[target] = *matrix;
    }
    if (push) {
        ++s_depth;
        s_pending = 0;
    } else if (product) {
        s_pending = 1;
    }
    return 1;
}

i32 animMatrixPushBone(i32 bone) {
    if (!s_base || bone < 0) return 0;
    return animMatrixPush(s_base + bone, 2);
}

void animMatrixPop() {
    if (s_depth > 0) --s_depth;
    s_pending = 0;
}

Matrix4* animMatrixTop() {
    ready();
    return &s_slots[s_depth + s_pending];
}

i32 animMatrixDepth() { return s_depth; }

void animSetSizeFromRoot(PropRecord* object) {
    ModelInstance* in = animObjInstance(object);
    f32* half = animObjHalfExtents(object);
    half[0] = half[1] = half[2] = 2.0f;
    if (!in || !in->boneMatrices) return;
    const f32* m = in->boneMatrices.get();
    f32* centre = animObjCentreOffset(object);
    centre[0] = m[12];
    centre[1] = m[13];
    centre[2] = m[14];
}

// Works for steps that are not powers of two: 10 by 6 gives 15 / 6 * 6 = 12. The sum must fit in
// 32 bits.
u32 animAlignUp(u32 value, u32 step) { return step ? (value + step - 1) / step * step : value; }
