/*
 * Keeps a small table of light rigs and uses them to light and draw models shown as previews. An
 * object's low 16 bits of word88 pick its rig, whose angles and distances are turned into light
 * positions and directions and handed to the mesh layer. Rotation edits the same records in place,
 * so a change shows the next time the lights are set.
 */
#include "model/obpreview.h"

#include "core/ctrl.h"
#include "core/time.h"
#include "model/obdraw.h"
#include "model/obinstance.h"
#include "platform/win32_mesh.h"
#include "props/prop.h"
#include "platform/win32_dl.h"

#include <cmath>
#include <cstring>

namespace {
ModelPreviewRecord s_rigs[OB_PREVIEW_RIGS];

constexpr f32 OB_PREVIEW_STICK_DEAD = 0.1f;
constexpr f32 OB_PREVIEW_TURN = 0.08726647f;   // radians per unit of stick
constexpr f32 OB_PREVIEW_FULL_TURN = 6.2831855f;
constexpr f32 OB_PREVIEW_BACK_YAW = 4.712389f;
constexpr f32 OB_PREVIEW_PI = 3.1415927f;
constexpr u32 OB_PREVIEW_BUTTON_BELOW = 0x4000;
constexpr u32 OB_PREVIEW_BUTTON_LEVEL = 0x800;

f32 obPreviewStick(i32 axis) {
    const f32 v = ctrlAxis(0, axis);
    return v > -OB_PREVIEW_STICK_DEAD && v < OB_PREVIEW_STICK_DEAD ? 0.0f : v;
}

// Angles stop at 0 and at a full turn instead of wrapping round.
f32 obPreviewClampAngle(f32 a) { return a >= OB_PREVIEW_FULL_TURN ? OB_PREVIEW_FULL_TURN : (a <= 0.0f ? 0.0f : a); }
}  // namespace

ModelPreviewRecord* obPreviewRig(i32 index) {
    return index >= 0 && index < OB_PREVIEW_RIGS ? &s_rigs[index] : nullptr;
}

i32 obPreviewReset(i32 index) {
    if (ModelPreviewRecord* r = obPreviewRig(index)) std::memset(r, 0, sizeof *r);
    return 0;
}

void obPreviewLightPositions(i32 index, const f32 centre[3], f32 positions[3][3], f32 directions[3][3]) {
    const ModelPreviewRecord* r = obPreviewRig(index);
    if (!r) return;
    for (i32 i = 0; i < 3; ++i) {
        // 325.949 is 2048 / 2 pi, so radians become a rounded table step: 4.712389 gives 1536. The
        // mask wraps a full turn, 2048, to 0, and the cosine reads 512 steps, a quarter turn,
        // ahead.
        const i32 a = static_cast<i32>(r->yaw[i] * 325.949f + 0.5f);
        const i32 b = static_cast<i32>(r->pitch[i] * 325.949f + 0.5f);
        const f32 sa = sineTable[a & 2047], ca = sineTable[(a + 512) & 2047];
        const f32 sb = sineTable[b & 2047], cb = sineTable[(b + 512) & 2047];
        const f32 d = r->distance[i];
        // The offset runs from the light to the centre. x is not scaled by the pitch's cosine, so
        // its length can exceed d and has to be measured before normalising.
        const f32 o[3] = {-ca * d, -sb * d, -cb * sa * d};
        const f32 len = std::sqrt(o[0] * o[0] + o[1] * o[1] + o[2] * o[2]);
        for (i32 k = 0; k < 3; ++k) {
            positions[i][k] = centre[k] - o[k];
            // A rig at distance 0 keeps direction 0 rather than normalising a zero vector.
            directions[i][k] = len > 0.0f ? o[k] / len : 0.0f;
        }
    }
}

// The cast keeps the sign: a low half of 0xFFFF gives -1, which obPreviewRig turns into null.
i32 obPreviewRigOf(const PropRecord* object) { return object ? static_cast<i16>(object->word88 & 0xFFFF) : -1; }

void obPreviewLights(ModelInstance* instance, i32) {
    const PropRecord* object = instance ? instance->owner.get() : nullptr;
    const i32 index = obPreviewRigOf(object);
    const ModelPreviewRecord* r = obPreviewRig(index);
    if (!r) return;
    f32 centre[3], positions[3][3], directions[3][3];
    for (i32 k = 0; k < 3; ++k) centre[k] = object->position[k] + object->centreOffset[k];
    obPreviewLightPositions(index, centre, positions, directions);
    // Row 0 is the ambient colour; the lights' rows keep a fourth component of 0.
    f32 colours[4][4] = {{r->ambient[0], r->ambient[1], r->ambient[2], 1.0f}};
    for (i32 i = 0; i < 3; ++i)
        for (i32 k = 0; k < 3; ++k) colours[1 + i][k] = r->colour[i][k];
    meshSetLights(instance, 0, colours, directions, positions);
}

void obDrawPreview(ModelInstance* instance, i32 argument) {
    dlSetDepthMode(4);
    dlSetBlendMode(0);
    obDrawInstance(instance, 0, argument, 0);
    dlSetBlendMode(1);
    dlSetDepthMode(5);
    obDrawInstance(instance, 2, argument, 0);
    dlSetDepthMode(2);
    obDrawInstance(instance, 1, argument, 0);
}

void obPreviewRotate(i32 index) {
    ModelPreviewRecord* r = obPreviewRig(index);
    if (!r) return;
    // The stick turns light 0 alone; the others move only with the buttons.
    r->yaw[0] += obPreviewStick(3) * OB_PREVIEW_TURN;
    r->pitch[0] += obPreviewStick(4) * OB_PREVIEW_TURN;
    const u32 pressed = ctrlButtonsPressed(0);
    for (i32 i = 0; i < 3; ++i) {
        // A button overrides this call's stick turn, and this one wins when both are pressed.
        if (pressed & OB_PREVIEW_BUTTON_BELOW) {
            r->yaw[i] = OB_PREVIEW_BACK_YAW;
            r->pitch[i] = OB_PREVIEW_PI;
        } else if (pressed & OB_PREVIEW_BUTTON_LEVEL) {
            r->yaw[i] = OB_PREVIEW_BACK_YAW;
            r->pitch[i] = 0.0f;
        }
        r->yaw[i] = obPreviewClampAngle(r->yaw[i]);
        r->pitch[i] = obPreviewClampAngle(r->pitch[i]);
    }
}
