/*
 * Hands out model instances from one fixed array and resets their animation and draw state. A slot
 * counts as free while its model pointer is null, so setting or clearing that pointer claims or
 * releases it. Creation takes a slot, fills it in, sets up the skeleton with the help of a scratch
 * block, then moves the bone matrices to frame memory before the scratch goes back.
 * obInstancesInit has to run before the first creation, which otherwise logs and returns null.
 */
#include "model/obinstance.h"

#include "anim/anim.h"
#include "boss/boss.h"
#include "core/mem.h"
#include "core/preload.h"
#include "lv/lv.h"
#include "model/obskeleton.h"
#include "platform/win32_log.h"
#include "platform/win32_mesh.h"
#include "props/prop.h"

#include <cstring>

namespace {
ModelInstance* s_pool;
i32 s_capacity;
// High-water mark: slots at or past it have not been handed out since the last init or reset.
// Freeing does not lower it.
i32 s_used;
// Gates the search for a hole in obTakeSlot; at zero the search is skipped.
i32 s_free;

// Leaves the root vectors of the track alone; obInitAnim is what zeroes those.
void obClearTrack(AnimTrack& t) {
    t.animId = 0;
    t.time = 0;
    t.previousTime = 0;
    t.speed = 0;
    t.endReached = 0;
    t.flags = 0;
}

// Prefers a hole below s_used and otherwise extends s_used by one; null when the pool is full. The
// slot comes back uncleared and still looks free until the caller sets its model, so a reused slot
// keeps old values in whatever fields the caller does not assign.
ModelInstance* obTakeSlot() {
    if (s_free > 0) {
        for (i32 i = 0; i < s_used; ++i) {
            if (!s_pool[i].model) {
                --s_free;
                return &s_pool[i];
            }
        }
        // The scan found no hole although the count promised one, so the count is dropped to spare
        // later calls the same fruitless scan.
        s_free = 0;
    }
    if (s_used >= s_capacity) return nullptr;
    return &s_pool[s_used++];
}
}  // namespace

// ---- The pool -------------------------------------------------------------------------------

void obInstancesInit() {
    s_capacity = lvKind() == LVKIND_MENUS ? OB_INSTANCE_MAX_FRONTEND : OB_INSTANCE_MAX;
    const u32 bytes = static_cast<u32>(s_capacity) * sizeof(ModelInstance);
    s_pool = static_cast<ModelInstance*>(memAlloc(bytes, MEM_LEVEL));
    std::memset(s_pool, 0, bytes);
    s_used = 0;
    s_free = 0;
}

// Empties the pool in place: the allocation and capacity stay, and pointers held from before now
// see zeroed slots.
void obInstancesReset() {
    if (s_pool) std::memset(s_pool, 0, static_cast<u32>(s_capacity) * sizeof(ModelInstance));
    s_used = 0;
    s_free = 0;
}

ModelInstance* obInstancePool() { return s_pool; }
i32 obInstanceCapacity() { return s_capacity; }
i32 obInstanceUsedCount() { return s_used; }
i32 obInstanceFreeCount() { return s_free; }
// Pointer difference, so it is meaningful only for an instance that lies in the pool.
i32 obInstanceIndex(const ModelInstance* instance) { return static_cast<i32>(instance - s_pool); }

// ---- Creation and release -------------------------------------------------------------------

ModelInstance* obCreateInstance(PropRecord* owner, PropDef* def) {
    ModelHeader* model = def ? def->model.get() : nullptr;
    if (!model) {
        logPrintf("obCreateInstance: definition without a model\n");
        return nullptr;
    }
    if (!s_pool) {
        logPrintf("obCreateInstance: no instance pool\n");
        return nullptr;
    }
    // Borrowed before the slot is taken, so the path for a full pool has to give it back as well.
    u8* work = static_cast<u8*>(bossScratchAlloc(static_cast<i32>(OB_CREATE_WORK_SIZE / BOSS_SCRATCH_BLOCK_SIZE)));
    ModelInstance* in = obTakeSlot();
    if (!in) {
        logPrintf("obCreateInstance: all %d model instances are in use\n", s_capacity);
        bossScratchFree(work);
        return nullptr;
    }

    // From here on the slot is claimed; obResetInstanceDrawState further down also needs the model
    // set to reach its parts.
    in->model = model;
    in->baseModel = model;
    in->lowerDetail1 = nullptr;
    in->lowerDetail2 = nullptr;
    in->word12 = 0;
    in->owner = owner;
    obClearTrack(in->trackA);
    obClearTrack(in->trackB);
    GunPoseLayer& g = in->gunPose;
    g.previousPoseAnim = 0;
    g.poseWeight = 0;
    g.aimYawTarget = 0;
    g.aimPitchTarget = 0;
    g.fadeDuration = 0;
    g.fadeElapsed = 0;
    g.poseState = 1;
    g.masterFlags = 1;
    in->afterOverlay0 = -1;
    in->afterOverlay1 = 0;
    in->afterOverlay2 = 0;
    in->blendValue = 0;
    in->blendFraction = 0;
    in->blendElapsed = 0;
    in->animFlags = 0;
    in->bodyOffset = 0;
    animOverlayReset(in);
    std::memset(in->addTint, 0, sizeof in->addTint);
    in->drawFlags = 0;
    obResetInstanceDrawState(in);

    // The skeleton set-up writes the bone matrices into the work block; a skin word whose
    // matrices and work area do not fit the block is refused.
    in->boneMatrices = nullptr;
    const i32 skin = model->skin;
    if (skin != 0 && def->animation != PROPDEF_STATIC) {
        if (skin < 0 || static_cast<u32>(skin) > OB_SKELETON_BONES_MAX || !work)
            logPrintf("obCreateInstance: skin word %d does not fit the work block\n", skin);
        else
            in->boneMatrices = reinterpret_cast<f32*>(work + static_cast<u32>(skin) * 128u);
    }
    std::memset(in->frameWords, 0, sizeof in->frameWords);
    in->poseCopy = nullptr;

    // Compared after narrowing to 16 bits, so a stored 0xFFFF counts as -1.
    const i16 skeletonId = static_cast<i16>(def->animation);
    if (skeletonId == -1 || skeletonId == 2) {
        in->skeletonRow = nullptr;
        in->skeleton = nullptr;
        in->skeletonCopy = nullptr;
    } else if (skeletonId == 3) {
        obSetupModelSkeleton(in, def);
        meshCreateForModel(model, 0);
    } else {
        // The bind-pose mark lives in the preload request when one exists for the model's name,
        // otherwise in the model's own flags. It is set after the set-up, so later instances that
        // find the same mark pass 0 instead of 1.
        PreloadRequest* req = def->modelName ? preloadFindModel(def->modelName.get()) : nullptr;
        const bool wanted = req ? (req->flags & PRELOAD_FLAG_BIND_POSE) == 0 : (model->flags & OB_FLAG_BIND_POSE_DONE) == 0;
        obSetupSkeleton(in, def, wanted ? 1 : 0);
        if (req)
            req->flags |= PRELOAD_FLAG_BIND_POSE;
        else
            model->flags |= OB_FLAG_BIND_POSE_DONE;
        meshCreateForModel(model, 1);
    }

    obRegisterEmitterLights(in);

    in->ambient[0] = in->ambient[1] = in->ambient[2] = 102;
    in->ambient[3] = 255;
    g.smoothedYaw = -999.0f;
    g.smoothedPitch = -999.0f;
    in->partMask = (model->flags & OB_FLAG_PARTS_ON) ? 0xFFFFFFFFu : 0;
    in->lightKinds[0] = in->lightKinds[1] = -1;
    std::memset(&in->blendedLights[6], 0, 6 * sizeof(f32));

    // The work block goes back now, but the bone matrices are read before the next frame:
    // they move to frame memory.
    if (in->boneMatrices) {
        // One 64-byte matrix per bone: a skin word of 20 puts the matrices at byte 2560 of the
        // work block, and 1280 bytes are copied out.
        const u32 bytes = static_cast<u32>(skin) * 64u;
        f32* copy = static_cast<f32*>(memdbAlloc(bytes));
        std::memcpy(copy, in->boneMatrices.get(), bytes);
        in->boneMatrices = copy;
    }
    bossScratchFree(work);
    // An instance without an owner is treated like one whose owner is not a room.
    if (!owner || owner->type != PROP_TYPE_ROOM) obMarkTexturesResolved(model);
    return in;
}

// A slot whose model is already null is left alone, so freeing twice does not raise s_free twice.
// The emitter lights go first, while the model is still set.
void obFreeInstance(ModelInstance* in) {
    if (!in || !in->model) return;
    obRemoveEmitterLights(in);
    in->model = nullptr;
    in->streamOverrides = nullptr;
    ++s_free;
}

// Matches the model an instance uses now, not its baseModel.
void obDropInstancesOfModels(ModelHeader* const* models, i32 count) {
    for (i32 i = 0; i < s_used; ++i) {
        ModelInstance& in = s_pool[i];
        if (!in.model) continue;
        for (i32 k = 0; k < count; ++k) {
            if (models[k] == in.model.get()) {
                obRemoveEmitterLights(&in);
                in.model = nullptr;
                in.streamOverrides = nullptr;
                // The slot's model is null from here, so a null entry later in the list would
                // match it again without this.
                break;
            }
        }
    }
}

i32 obIsUnanimated(const ModelInstance* in) { return in->trackA.animId == 1 ? 1 : 0; }

void obResetInstanceDrawState(ModelInstance* in) {
    in->streamOverrides = nullptr;
    in->privateTextures = nullptr;
    in->privateMaterials = nullptr;
    in->drawFlags = 0;
    in->blendMode = 255;
    in->depthMode = 255;
    in->blendModeValue = 0;
    in->fadeAmount = 0;
    std::memset(in->fadeColour, 0, sizeof in->fadeColour);
    const ModelHeader* h = in->model.get();
    if (!h) return;
    // The overrides sit in the model's parts, not in the instance, so resetting one instance
    // resets them for others that share the model.
    for (i32 i = 0; i < h->partCount; ++i) {
        ModelPart* p = obPart(h, i);
        p->blendOverride = 255;
        p->depthOverride = 255;
        p->blendValue = 0;
    }
}

// Restarts track A from time zero with the given animation. Track B keeps its animation, time and
// speed and loses only its root motion, end mark and flags.
void obInitAnim(ModelInstance* in, i32 animation, f32 speed) {
    if (!in) return;
    AnimTrack& a = in->trackA;
    a.animId = static_cast<u32>(animation);
    a.time = 0;
    a.previousTime = 0;
    std::memset(a.root, 0, sizeof a.root);
    std::memset(a.previousRoot, 0, sizeof a.previousRoot);
    std::memset(a.rootDelta, 0, sizeof a.rootDelta);
    a.endReached = 0;
    a.flags = 0;
    a.speed = speed;
    AnimTrack& b = in->trackB;
    std::memset(b.root, 0, sizeof b.root);
    std::memset(b.previousRoot, 0, sizeof b.previousRoot);
    std::memset(b.rootDelta, 0, sizeof b.rootDelta);
    b.endReached = 0;
    b.flags = 0;
    in->gunPose.poseElapsed = 0;
    in->animFlags = 0;
    // The reserved id 1 stops an object that the animation update drives.
    PropRecord* owner = in->owner.get();
    if (animation == 1 && owner) {
        const PropCallbackFn hook = propGetCallback(owner, PROP_CALLBACK_MATRIX);
        // Only the two animation updates are unhooked; a different matrix callback stays in place.
        // Both sides are cast to one plain function type so that they can be compared.
        if (reinterpret_cast<void (*)()>(hook) == reinterpret_cast<void (*)()>(&animUpdate) ||
            reinterpret_cast<void (*)()>(hook) == reinterpret_cast<void (*)()>(&animUpdateHook))
            propSetCallback(owner, PROP_CALLBACK_MATRIX, nullptr);
    }
}

// ---- Stand-ins ----------------------------------------------------------------------------------

// The upper-body layer.

void animOverlayReset(ModelInstance* in) {
    std::memset(&in->overlay, 0, sizeof in->overlay);
    // Has to follow the memset, which would wipe it.
    in->overlay.state = 1;
}
