/*
 * Draws a model instance for one pass by walking its part tree and handing the visible parts to
 * meshDrawPart. obDrawInstance draws the instance and then the object linked to its owner; both go
 * through obDrawInstancePass, which checks the owner's flags, sets the blend, depth, cull and
 * colour write modes, chooses which geometry passes to walk and then puts the modes back. The
 * device's modes are the state shared along this chain, so the order is save, override, walk,
 * restore.
 */
#include "model/ob.h"
#include "model/obdraw.h"

#include "camera/camera.h"
#include "fx/fxobj.h"
#include "model/obdrawcb.h"
#include "model/obinstance.h"
#include "platform/win32_dl.h"
#include "platform/win32_mesh.h"
#include "props/prop.h"

// ---- Instances ------------------------------------------------------------------------------

namespace {

constexpr u32 OB_DRAW_DEF_NO_CULL = 0x20000;      // definition flags: no culling in pass 0
// Switches the colour write mode to 3 for the length of the instance's draw.
constexpr u32 OB_DRAW_ALPHA_ONLY = 0x1;           // instance draw flags
constexpr u32 OB_DRAW_CULL1 = 0x2;
constexpr u8 OB_DRAW_NO_OVERRIDE = 255;

// One bit per view, from the camera index held to 0..15: camera 2 gives 4. Without a camera the
// answer is bit 0.
u32 obDrawViewBit() { return currentCamera ? 1u << (currentCamera->index & 15) : 1u; }

bool obDrawHasPass(const ModelHeader* h, i32 pass) { return (h->flags >> pass) & OB_FLAG_PASS0; }

// Siblings are followed by the loop and children by recursion, all drawing on one budget through
// the pointer. An index outside the model's parts ends a chain.
void obDrawPartWalk(ModelInstance* in, i32 part, i32 pass, i32 argument, i32 flag, i32* budget) {
    const ModelHeader* h = in->model.get();
    const PropRecord* owner = in->owner.get();
    while (part >= 0 && part < h->partCount && (*budget)-- > 0) {
        ModelPart* p = obPart(h, part);
        // Read before this part's own override is set; the alpha may be one that an earlier part
        // left behind.
        obBaseBlendValue = dlGetBlendAlpha();
        obBaseBlendMode = dlGetBlendMode();
        // Mask 0 matches any instance; otherwise one common bit is enough, so 0x6 draws for an
        // instance mask of 0x4.
        bool drawn = p->partMask == 0 || (p->partMask & in->partMask) != 0;
        if ((p->partMask & OB_PARTMASK_NOT_ON_ROOMS) && owner && owner->type == PROP_TYPE_ROOM) drawn = false;
        if (drawn) {
            const bool blend = p->blendOverride != OB_DRAW_NO_OVERRIDE;
            const bool depth = p->depthOverride != OB_DRAW_NO_OVERRIDE;
            i32 blendBefore = 0, depthBefore = 0;
            if (blend) {
                dlSetBlendAlpha(p->blendValue);
                blendBefore = dlSetBlendMode(p->blendOverride);
            }
            if (depth) depthBefore = dlSetDepthMode(p->depthOverride);
            meshDrawPart(in, static_cast<u32>(part), static_cast<u32>(pass), static_cast<u32>(argument),
                         static_cast<u32>(flag));
            // The part's blend value stays: only the modes it replaced come back.
            if (blend) dlSetBlendMode(blendBefore);
            if (depth) dlSetDepthMode(depthBefore);
        }
        // Outside the drawn test, so a hidden part still has its children visited.
        if (p->kind != 3) obDrawPartWalk(in, p->child, pass, argument, flag, budget);
        part = p->sibling;
    }
}

void obDrawPassParts(ModelInstance* in, i32 pass, i32 argument, i32 flag) {
    if (obDrawHasPass(in->model, pass)) obDrawParts(in, obPart(in->model, 0), pass, argument, flag);
}

}  // namespace

void obDrawParts(ModelInstance* in, ModelPart* part, i32 pass, i32 argument, i32 flag) {
    if (!in || !in->model || !part || pass < 0 || pass > 2) return;
    const ModelHeader* h = in->model.get();
    // The parts lie directly before the header, so the distance back to the part gives its index:
    // with 10 parts, one that starts three part sizes before the header is 10 - 3 = 7.
    const i32 index = h->partCount - static_cast<i32>((reinterpret_cast<const u8*>(h) - reinterpret_cast<const u8*>(part)) /
                                                      static_cast<i32>(MODEL_PART_SIZE));
    // A tree that loops ends after as many parts as the model has.
    i32 budget = h->partCount;
    obDrawPartWalk(in, index, pass, argument, flag, &budget);
}

void obDrawInstancePass(ModelInstance* in, i32 pass, i32 argument, i32 flag) {
    if (!in || !in->model || pass < 0 || pass > 2) return;
    const i32 cullBefore = dlGetCullMode();
    PropRecord* owner = in->owner.get();
    // An instance without an object (a preview of its own) has nothing to check.
    if (owner) {
        if (!(owner->flags & PROP_FLAG_POSED)) {
            // The view is marked although nothing is drawn, as it also is for an object that the
            // hide tests below turn away.
            owner->viewMask |= obDrawViewBit();
            return;
        }
        // Has to come before the walk, which needs this view's matrices; a bit already set skips
        // the work.
        if (!(owner->viewMatrixMask & obDrawViewBit())) propPrepareDraw(owner);
        owner->viewMask |= obDrawViewBit();
        if (owner->frameFlags & (flag ? PROP_FRAME_HIDE_REFLECTED : PROP_FRAME_HIDE_SLOT0)) return;
        if (owner->flags & PROP_FLAG_NOT_DRAWN) return;
    }

    const i32 blendBefore = dlGetBlendMode();
    const i32 depthBefore = dlGetDepthMode();
    const i32 alphaBefore = dlGetBlendAlpha();
    if (in->blendMode != OB_DRAW_NO_OVERRIDE) {
        dlSetBlendAlpha(in->blendModeValue);
        dlSetBlendMode(in->blendMode);
    }
    if (in->depthMode != OB_DRAW_NO_OVERRIDE) dlSetDepthMode(in->depthMode);
    if (in->drawFlags & OB_DRAW_ALPHA_ONLY) dlSetColourWriteMode(3);
    // The owner's no-cull setting comes first, so the instance's own OB_DRAW_CULL1 wins when both
    // apply.
    if (pass == 0 && owner) {
        const PropDef* def = propGetDef(owner->def);
        if ((def && (def->defFlags & OB_DRAW_DEF_NO_CULL)) || (owner->flags & PROP_FLAG_NO_CULL_PASS0)) dlSetCullMode(0);
    }
    if (in->drawFlags & OB_DRAW_CULL1) dlSetCullMode(1);

    // Mode 0 counts as unblended when choosing the pass, although it was still set as an override
    // above.
    if (in->blendMode == OB_DRAW_NO_OVERRIDE || in->blendMode == 0) {
        obDrawPassParts(in, pass, argument, flag);
    } else if (pass == (flag ? 2 : 1)) {
        // A blended instance draws all its geometry at once, in the translucent slot.
        obDrawPassParts(in, 0, argument, flag);
        obDrawPassParts(in, 2, argument, flag);
        obDrawPassParts(in, 1, argument, flag);
    }

    // Goes back to mode 1 itself, not to a saved value, so the draw relies on 1 being in force
    // beforehand.
    if (in->drawFlags & OB_DRAW_ALPHA_ONLY) dlSetColourWriteMode(1);
    if (dlGetDepthMode() != depthBefore) dlSetDepthMode(depthBefore);
    if (dlGetBlendMode() != blendBefore) obRestoreBlend(blendBefore, alphaBefore);
    obClearBatchState();
    dlSetCullMode(cullBefore);

    if (pass == 1 && owner && owner->type != OB_DRAW_TYPE_NO_EXTRAS) fxDrawObjectExtras(owner, 0);
}

void obDrawInstance(ModelInstance* in, i32 pass, i32 argument, i32 flag) {
    if (!in) return;
    obDrawInstancePass(in, pass, argument, flag);
    // The linked object is tried even when the owner's flags stopped its own draw. It goes
    // straight to obDrawInstancePass, so its own link is not followed and a ring of links cannot
    // recurse.
    const PropRecord* owner = in->owner.get();
    PropRecord* attached = owner ? owner->linkedProp.get() : nullptr;
    if (attached && !(attached->flags & PROP_FLAG_NOT_DRAWN) && attached->model)
        obDrawInstancePass(attached->model, pass, argument, flag);
}

i32 obSetDrawOptionStub(i32) { return 1; }

void obPreDrawHook(PropRecord*) {}
