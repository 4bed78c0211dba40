// The three passes of every tick: which props are active, their model matrices and early
// hooks, and the late hooks with the end-of-tick refresh of what moved. Attached props follow
// their parent's model part and are always handled after the free-standing ones.
#include "props/propint.h"

#include "anim/anim.h"
#include "bg/bg.h"
#include "camera/camera.h"
#include "character/chr.h"
#include "core/maths.h"
#include "core/mem.h"
#include "core/time.h"
#include "fx/fxprop.h"
#include "fx/lightbeam.h"
#include "game/game.h"
#include "game/gameticks.h"
#include "game/stats.h"
#include "game/statshooks.h"
#include "hud/markerprop.h"
#include "model/obemitter.h"
#include "model/obinstance.h"
#include "platform/win32_log.h"
#include "props/glint.h"
#include "props/motion.h"
#include "props/pickup.h"
#include "props/propaction.h"
#include "props/propmodel.h"
#include "weapon/gungrip.h"

#include <cfloat>
#include <cmath>
#include <cstring>

namespace {
constexpr u32 PROP_FLAG_KEPT_ACTIVE = 0x4000000;
constexpr u32 PROP_FLAG_ATTACHED = 0x40000000;
constexpr u32 PROP_VIEWS_ALL = 0xF;
constexpr u32 PROP_REST_POSE_MIN = 52;
// Written into the first element of a pose before the hooks run. A real pose would not hold the
// largest finite float there, so finding it unchanged shows that no hook wrote the pose.
constexpr f32 PROP_MATRIX_MARKER = 3.4028235e38f;
constexpr u32 PROPDEF_FLAG_STREAMED = 0x800000;  // active only while its room's block is in
constexpr u32 STAT_DISTANCE_MOVED = 42;
constexpr f32 PROP_STAT_MOVE_MIN = 0.0316227766f;  // the square root of 0.001
constexpr u32 PROP_TYPE_HELD_DEVICE = 1;
constexpr u32 PROP_HELD_KEPT_BITS = (1u << 24) | (1u << 29);  // a held prop's own last-frame bits

// The shared rest pose of inactive props: grown to the largest skeleton that needs it.
Matrix4 s_restPoseStatic[PROP_REST_POSE_MIN];
Matrix4* s_restPose = s_restPoseStatic;
u32 s_restPoseBones = PROP_REST_POSE_MIN;
bool s_restPoseReady;

// The attached props of this frame, as record indices: one per record at most.
u16 s_attached[PROP_MAX];
i32 s_attachedCount;

bool propSeen(u32 mask) { return (mask & PROP_VIEW_BITS) != 0; }

// Null comes back for a model without bones, or when the shared memory cannot take a larger pose
// plus 64 bytes. Every user shares the same matrices, so a pose must not be written through this
// pointer.
Matrix4* propRestPose(i32 bones) {
    if (bones <= 0) return nullptr;
    if (!s_restPoseReady) {
        mtxIdentityArray(s_restPoseStatic, PROP_REST_POSE_MIN);
        s_restPose = s_restPoseStatic;
        s_restPoseBones = PROP_REST_POSE_MIN;
        s_restPoseReady = true;
    }
    // Growth takes a new block and leaves the old one alone, so instances already pointed at it
    // this tick still read identity matrices.
    if (static_cast<u32>(bones) > s_restPoseBones) {
        if (memGetSharedFree() < static_cast<u32>(bones) * sizeof(Matrix4) + 64) return nullptr;
        s_restPose = static_cast<Matrix4*>(memAlloc(static_cast<u32>(bones) * sizeof(Matrix4), MEM_LEVEL));
        s_restPoseBones = static_cast<u32>(bones);
        mtxIdentityArray(s_restPose, bones);
    }
    return s_restPose;
}

// Appends at the tail, so the active list keeps the order of linking. The caller holds the tail
// and must start it at null together with an empty head.
void propLink(PropRecord* p, PropRecord** tail) {
    p->next = nullptr;
    if (*tail) (*tail)->next = p;
    else g_propCore.activeHead = p;
    *tail = p;
    ++g_propCore.activeCount;
}

// What was seen last frame moves to prevViewMask, and viewMask starts empty to collect this
// frame's views. It must run once per tick, as a second call would wipe the previous mask.
void propShiftMasks(PropRecord* p) {
    p->prevViewMask = p->viewMask;
    p->viewMask = 0;
}
void propSeenByAll(PropRecord* p) {
    p->prevViewMask = p->viewMask | PROP_VIEWS_ALL;
    p->viewMask = 0;
}

bool propTrackRuns(const AnimTrack& t) { return t.animId != 0 && t.speed != 0.0f; }

// Whether the streamed block of a prop's room is in memory (rooms outside the level count
// as ready).
bool propRoomBlockReady(const PropRecord* p) {
    const RoomInfo* r = bgRoomGet(p->room);
    return !r || !(r->flags & ROOM_FLAG_NOT_RESIDENT);
}

// Whether an ordinary prop wakes this frame, by its definition's flags (tested in order).
bool propWakes(const PropRecord* p, const PropDef* d) {
    const u32 f = d ? d->defFlags : 0;
    // This test comes before all reasons to wake, so a streamed object whose room block is out
    // sleeps even when it is flagged to be kept active.
    if ((f & PROPDEF_FLAG_STREAMED) && !propRoomBlockReady(p)) return false;
    if ((p->frameFlags & 0xFF) > 63) return true;
    if ((f & 0x40) && propSeen(p->viewMask)) return true;
    if ((f & 0x80) && (p->viewMask & PROP_VIEW_LISTED)) return true;
    if ((f & 0x4000) && p->model && (propTrackRuns(p->model->trackA) || propTrackRuns(p->model->trackB))) return true;
    if ((f & 0x100) && (p->viewMask & PROP_VIEW_CAMERA_ROOM)) return true;
    if ((f & 0x1000) && (p->viewMask & (1u << 25))) return true;
    if (p->flags & PROP_FLAG_KEPT_ACTIVE) return true;
    // propRefreshMoved stamps active objects, so a sleeping one ages from its last active tick.
    // Stamped at 100 with a period of 30, it wakes at 131, not at 130.
    if (d && d->updatePeriod && gameLevelTicks - p->stampFrame > d->updatePeriod) return true;
    // Bit 2 set in either frame's flags keeps the object awake, so one request lasts into the
    // following tick.
    return ((p->frameFlags | p->prevFrameFlags) & 2) != 0;
}

bool propAttached(const PropRecord* p) { return p->parentModel && (p->flags & PROP_FLAG_ATTACHED); }

ModelInstance* propInstance(PropRecord* p) { return p->model.get(); }

i32 propBoneCount(const PropRecord* p) {
    const ModelInstance* in = p->model.get();
    return in && in->model ? in->model->skin : 0;
}

// Slot 0 without translation gives the plain, unmirrored rotation, which is what rotation mode 3
// and attached children read back.
void propRebuildRotation(PropRecord* p) {
    Matrix4 m;
    propBuildMatrix(&m, p, 0, 0);
    std::memcpy(p->rotation, m.m, sizeof p->rotation);
}
}  // namespace

// Rebuilds the list from nothing in record order, with held guns linked just before their holder.
// The wake tests read the masks and frame flags left by the last frame, so they run before those
// are shifted or cleared.
void propBuildActiveList() {
    fxGlassTick();
    PropCore& c = g_propCore;
    c.activeHead = nullptr;
    c.activeCount = 0;
    PropRecord* tail = nullptr;
    const bool noPlayer = (g_gameSetupCurrent.flags & GAMESETUP_FLAG_CUTSCENE) != 0;
    for (i32 i = 0; i < c.mark; ++i) {
        PropRecord* p = &c.records[i];
        if (!propRecordLive(p)) continue;
        // The posed flag is dropped for each live object, so it says something about this tick
        // alone. Attached objects rely on that when they look at their parent.
        p->flags = (p->flags | PROP_FLAG_FRAME_LIVE) & ~PROP_FLAG_POSED;
        p->viewMatrixMask = 0;
        if (ModelInstance* in = propInstance(p)) std::memset(in->frameWords, 0, sizeof in->frameWords);
        if (p->glassCount > 0) fxGlassUpdateObject(p);
        bool linked = false;
        // In a cutscene every live object is active and counts as seen, without any wake test.
        if (noPlayer) {
            propLink(p, &tail);
            propSeenByAll(p);
            linked = true;
        } else if (p->type == PROP_TYPE_CHR) {
            // Until characters keep their seen timers, a character counts as seen by view 0. What
            // it holds goes with it: each gun hanging on it counts as seen as the character does
            // and is active while it is.
            const u32 seen = p->viewMask | 1u;
            for (i32 slot = 0; slot < CHR_HELD_PROPS; ++slot) {
                PropRecord* held = chrHeldProp(p, slot);
                // A gun without a parent model is not hanging on the character, so it is left to
                // the ordinary tests when the loop reaches its own record.
                if (!held || !propRecordLive(held) || held->type != PROP_TYPE_WEAPON || !held->parentModel) continue;
                held->prevViewMask = (seen & ~PROP_HELD_KEPT_BITS) | (held->prevViewMask & PROP_HELD_KEPT_BITS);
                held->viewMask = 0;
                propLink(held, &tail);
            }
            propLink(p, &tail);
            p->prevViewMask = seen;
            p->viewMask = 0;
            linked = true;
        } else if (p->type == PROP_TYPE_WEAPON && p->parentModel) {
            // The jump also passes over the rest pose below, which would otherwise replace the
            // gun's bones because linked is still false.
            continue;  // its holder links it and gives it its masks
        } else if (p->type == PROP_TYPE_ROOM) {
            // Counted as seen by all but not linked, so such an object goes on to the rest pose
            // below.
            propSeenByAll(p);
        } else if (p->type == PROP_TYPE_BODY) {
            propLink(p, &tail);
            propShiftMasks(p);
            linked = true;
        } else {
            const PropDef* d = propGetDef(p->def);
            const u32 f = d ? d->defFlags : 0;
            // With this definition flag an object stays out of the list outside cutscenes, and the
            // wake tests are not asked.
            if (f & 0x20) {
                propShiftMasks(p);
            } else if ((f & 0x200) && (!(f & PROPDEF_FLAG_STREAMED) || propRoomBlockReady(p))) {
                propLink(p, &tail);
                propSeenByAll(p);
                linked = true;
            } else if (propWakes(p, d)) {
                propLink(p, &tail);
                propShiftMasks(p);
                linked = true;
            } else {
                propShiftMasks(p);
            }
        }
        if (!linked) {
            // Inactive props keep their placement and still draw, posed at rest.
            if (ModelInstance* in = propInstance(p)) {
                // The pointer may be null when there are no bones or no memory, and the instance
                // then has no bone matrices.
                Matrix4* rest = propRestPose(propBoneCount(p));
                in->boneMatrices = reinterpret_cast<f32*>(rest);
                p->flags &= ~PROP_FLAG_NOT_DRAWN;
            }
            // The flag lets attached children follow this object's placement. Clearing mark 1
            // leaves propEnsurePose free to build a real pose later in the tick.
            p->flags |= PROP_FLAG_POSED;
            p->marks &= ~1u;
        }
    }
}

// Fills the instance's bone matrices by the first way that applies: from the parent for an
// attached object, from the object's hooks, or as identity. An attached object does not ask its
// hooks, and its parent must have been handled first.
void propUpdateMatrix(PropRecord* p) {
    ModelInstance* in = propInstance(p);
    Matrix4* bones = in ? reinterpret_cast<Matrix4*>(in->boneMatrices.get()) : nullptr;
    // Without bone matrices there is nothing to write. The object still counts as posed, so that
    // children take its position.
    if (!bones) {
        p->flags |= PROP_FLAG_POSED;
        return;
    }
    if (propAttached(p)) {
        propAttachedMatrix(p);
        p->marks |= 1;
        return;
    }
    bones[0].m[0] = PROP_MATRIX_MARKER;
    // The handler is asked only when the callback slot reports that it did nothing.
    if (!propCallSlot(p, PROP_CALLBACK_MATRIX, 0)) propCallHandler(p, PROP_SLOT_MATRIX, 0);
    if (bones[0].m[0] != PROP_MATRIX_MARKER) {
        p->marks |= 1;
        return;
    }
    // No hook wrote a pose, so identity matrices replace the marker, which must not reach drawing.
    // PROP_FLAG_POSED is set just on this path, and after a hook it stays as the hook left it.
    mtxIdentityArray(bones, propBoneCount(p));
    p->flags |= PROP_FLAG_POSED;
    p->marks |= 1;
}

void propAttachedMatrix(PropRecord* p) {
    ModelInstance* in = propInstance(p);
    Matrix4* bones = in ? reinterpret_cast<Matrix4*>(in->boneMatrices.get()) : nullptr;
    const i32 n = propBoneCount(p);
    if (!bones || n <= 0) return;
    PropRecord* parent = p->parentModel ? p->parentModel->owner.get() : nullptr;
    // Without a posed parent the object gets identity matrices and does not get the flag itself,
    // so anything hanging on it falls back in the same way.
    if (!parent || !(parent->flags & PROP_FLAG_POSED)) {
        mtxIdentityArray(bones, n);
        return;
    }
    p->flags |= PROP_FLAG_POSED;
    const ModelInstance* pin = parent->model.get();
    const i32 parentBones = pin && pin->model ? pin->model->skin : 0;
    Matrix4 parentPart;
    // The part index is checked against the parent's bones. An index outside them, such as the -1
    // left by propDetach, hangs the object on the parent's origin.
    if (pin && pin->boneMatrices && p->parentPart >= 0 && p->parentPart < parentBones)
        parentPart = reinterpret_cast<const Matrix4*>(pin->boneMatrices.get())[p->parentPart];
    else
        mtxIdentity(&parentPart);
    Matrix4 local;
    mtxTranslationEuler(&local, p->attachOffset[0], p->attachOffset[1], p->attachOffset[2],
                        p->attachAngles[0] * MATHS_DEG_TO_RAD, p->attachAngles[1] * MATHS_DEG_TO_RAD,
                        p->attachAngles[2] * MATHS_DEG_TO_RAD);
    // The attachment offset applies first and the parent's bone after it, so the offset is
    // measured in that bone's frame.
    mtxMul(&bones[0], &local, &parentPart);
    // How the prop hangs by its grip.
    Matrix4 grip;
    bool gripped = false;
    if (p->type == PROP_TYPE_PICKUP_ITEM) {
        const ModelHeader* h = in->model.get();
        const ModelPart* first = h && h->partCount > 0 ? obPart(h, 0) : nullptr;
        // An item with points hangs by the first point of its first part, turned by -20 and 90
        // degrees. Without points a fixed placement is used.
        if (first && first->points && first->pointCount > 0) {
            const f32* pt = first->points.get()[0].pos;
            mtxTranslationEuler(&grip, -pt[0], -pt[1], -pt[2], -0.34906587f, 0.0f, 1.5707964f);
        } else {
            mtxTranslationEuler(&grip, 0.148f, -0.02415f, -0.026f, 1.5707964f, -1.2913691f, 0.0f);
        }
        gripped = true;
    } else if (((p->type == PROP_TYPE_WEAPON_MODEL || p->type == PROP_TYPE_WEAPON) && (p->attachFlags & 3)) ||
               (p->type == PROP_TYPE_HELD_DEVICE && (p->attachFlags & 2))) {
        // A weapon in a hand: by the grip part its held-weapon row names for that hand.
        const i32 column = (p->type != PROP_TYPE_HELD_DEVICE && (p->attachFlags & 1)) ? 0 : 1;
        const i32 part = gunHeldWeaponGripPart(p->heldWeapon, column);
        const ModelHeader* h = in->model.get();
        // If the grip part does not exist in this model, no grip is applied and the attachment
        // offset alone places the object.
        if (h && part >= 0 && part < h->partCount) {
            const f32* c = obPart(h, part)->centre;
            mtxTranslationEuler(&grip, -c[0], -c[1], -c[2], 3.14159265f, -1.5707964f, 0.0f);
            gripped = true;
        }
    }
    // The grip goes in front of the offset and the parent's bone, so it shifts the model within
    // its own frame before it is hung.
    if (gripped) mtxMul(&bones[0], &grip, &bones[0]);
    // All bones take the same matrix, so the model moves as one rigid piece with the parent's
    // part.
    for (i32 k = 1; k < n; ++k) bones[k] = bones[0];
    // The attached prop draws in its parent's frame.
    std::memcpy(p->rotation, parent->rotation, sizeof p->rotation);
}

void propFollowParent(PropRecord* p) {
    PropRecord* parent = p->parentModel ? p->parentModel->owner.get() : nullptr;
    if (!parent) return;
    p->room = parent->room;
    if (parent->flags & PROP_FLAG_POSED) {
        // The position is the parent's own, not that of the hand or part. The true place goes to
        // worldPosition, read from the translation of bone 0, which starts at float 12.
        std::memcpy(p->position, parent->position, sizeof p->position);
        p->pitch = parent->pitch;
        p->yaw = parent->yaw;
        p->roll = parent->roll;
        const ModelInstance* in = p->model.get();
        if (in && in->boneMatrices) std::memcpy(p->worldPosition, in->boneMatrices.get() + 12, sizeof p->worldPosition);
        else std::memcpy(p->worldPosition, p->position, sizeof p->worldPosition);
        return;
    }
    // An unposed parent has no usable bone, so the object is put 0.75 above its position: a parent
    // at y 2 gives 2.75. The angles keep their old values.
    p->position[0] = parent->position[0];
    p->position[1] = parent->position[1] + 0.75f;
    p->position[2] = parent->position[2];
    std::memcpy(p->worldPosition, p->position, sizeof p->worldPosition);
}

// Runs the first half of the tick in a fixed order: the active list, poses of free-standing
// objects, poses of attached ones, early hooks, and last the attached objects' positions. Children
// come after their parents in both halves because they copy the parents' results.
void propUpdate() {
    // The early lists have no step of their own for the active list.
    propBuildActiveList();
    pickupTouchPassBegin();
    camAnimatedStep();
    s_attachedCount = 0;
    IterSlot* it = nullptr;
    for (PropRecord* p = propIterFirst(&it); p; p = propIterNext(it)) {
        p->prevFrameFlags = p->frameFlags;
        p->frameFlags = 0;
        if (p->animState == 3) p->animState = -1;
        ModelInstance* in = propInstance(p);
        if (in && in->model) {
            // The base model is put back before the bones are counted, so the block below has the
            // size of the model that will be posed.
            if (in->baseModel) in->model = in->baseModel;
            if ((p->prevFrameFlags & PROP_FRAME_RESET_DRAW_STATE) || in->privateTextures || in->privateMaterials ||
                in->streamOverrides)
                obResetInstanceDrawState(in);
            const i32 bones = propBoneCount(p);
            // The pose block is new each tick. A count outside 1 to 4096 gives no block, and a
            // model above the limit keeps its frozen flag as it was.
            Matrix4* block = bones > 0 && bones <= 4096
                                 ? static_cast<Matrix4*>(memsbAlloc64(static_cast<u32>(bones) * sizeof(Matrix4)))
                                 : nullptr;
            in->frameBoneBlock = reinterpret_cast<f32*>(block);
            in->boneMatrices = reinterpret_cast<f32*>(block);
            if (block) mtxIdentityArray(block, bones);
            // A rigid model needs no pose matrices: it draws from its model matrix alone.
            if (block || bones == 0) p->flags &= ~PROP_FLAG_POSE_FROZEN;
        }
        // Attached objects are put off as record indices until the free-standing ones have their
        // poses.
        if (propAttached(p)) s_attached[s_attachedCount++] = static_cast<u16>(p - g_propCore.records);
        else propUpdateMatrix(p);
    }
    propIterEnd(it);
    for (i32 k = 0; k < s_attachedCount; ++k) propUpdateMatrix(&g_propCore.records[s_attached[k]]);
    it = nullptr;
    for (PropRecord* p = propIterFirst(&it); p; p = propIterNext(it)) {
        if (propAttached(p)) continue;
        propCallHandler(p, PROP_SLOT_EARLY_UPDATE, 0);
        // A hook may remove its own object, so the record is tested again before it is used
        // further.
        if (!propRecordLive(p)) continue;
        if (p->flags & 0x80) glintSpawn(p);
        propCallSlot(p, PROP_CALLBACK_EARLY_UPDATE, 0);
        if (!propRecordLive(p)) continue;
        propCallSlot(p, PROP_CALLBACK_AFTER_UPDATE1, 0);
        propCallSlot(p, PROP_CALLBACK_AFTER_UPDATE2, 0);
    }
    propIterEnd(it);
    // The early hooks may have moved the parents, so positions are copied after them. A hook may
    // also have removed an attached object, hence the live test.
    for (i32 k = 0; k < s_attachedCount; ++k) {
        PropRecord* p = &g_propCore.records[s_attached[k]];
        if (propRecordLive(p)) propFollowParent(p);
    }
    pickupTouchPassEnd();
}

// Runs the second half of the tick: late hooks of free-standing objects, then of attached ones,
// and then the refresh. The refresh is a loop of its own so that it sees the changes made by all
// the hooks before it.
void propTick() {
    obUpdateAttachments();
    motionUpdate();
    IterSlot* it = nullptr;
    for (PropRecord* p = propIterFirst(&it); p; p = propIterNext(it)) {
        if (propAttached(p)) continue;
        propCallHandler(p, PROP_SLOT_LATE_TICK, 0);
        propCallSlot(p, PROP_CALLBACK_LATE_TICK, 0);
        if (!propRecordLive(p)) continue;
        propActionsRun(p);
        // The actions may have removed the object, so it is tested once more before its marker is
        // read.
        if (propRecordLive(p) && p->hudMarker) hudBarTick(static_cast<HudBar*>(p->hudMarker.get()), p);
    }
    propIterEnd(it);
    it = nullptr;
    for (PropRecord* p = propIterFirst(&it); p; p = propIterNext(it)) {
        if (!propAttached(p)) continue;
        propCallHandler(p, PROP_SLOT_LATE_TICK, 0);
        propCallSlot(p, PROP_CALLBACK_LATE_TICK, 0);
        if (!propRecordLive(p)) continue;
        // Bit 1 of the frame flags asks for the object to be let go. It is done after the late
        // hooks, so a hook can ask for it in the same tick.
        if (p->frameFlags & 1) propDetach(p);
        // Bit 2 makes propRefreshMoved redo the object's bounds and rooms even when its numbers
        // did not change. It also counts as a reason to wake in the next tick.
        p->frameFlags |= 2;
    }
    propIterEnd(it);
    it = nullptr;
    for (PropRecord* p = propIterFirst(&it); p; p = propIterNext(it)) propRefreshMoved(p);
    propIterEnd(it);
}

void propRefreshMoved(PropRecord* p) {
    if (!p || !propRecordLive(p)) return;
    // The previous frame's flags count too, so a forced refresh is repeated one tick after the
    // request.
    const bool forced = ((p->prevFrameFlags | p->frameFlags) & 2) != 0;
    const bool moved = p->position[0] != p->prevPosition[0] || p->position[1] != p->prevPosition[1] ||
                       p->position[2] != p->prevPosition[2];
    if (moved) p->frameFlags |= 0x100;
    const bool turned = p->pitch != p->prevAngles[0] || p->yaw != p->prevAngles[1] || p->roll != p->prevAngles[2];
    // A moving body writes its own turned box back.
    if ((turned || forced) && !(p->flags & 0x8000)) propComputeBounds(p);
    // An object in no room is tried again each tick even when it stands still.
    if (moved || turned || forced || p->roomCount == 0) {
        propAssignRooms(p);
        if (p->flags & PROP_FLAG_OWN_COLLISION) {
            propBuildWorldFaces(p, 1);
            propBuildWorldFloors(p, 1);
            propPlaceEmitters(p, 1);
        }
        // Bit 0x80 asks for the walls alone to be rebuilt. It is cleared in both words, as a bit
        // left in frameFlags would move to prevFrameFlags and repeat the work next tick.
        propSampleFloor(p);
    } else if ((p->frameFlags | p->prevFrameFlags) & 0x80) {
        if (p->flags & PROP_FLAG_OWN_COLLISION) propBuildWorldFaces(p, 1);
        p->frameFlags &= ~0x80u;
        p->prevFrameFlags &= ~0x80u;
    }
    // Light beams follow their parts every frame, moved or not: a bone may turn on its own.
    if ((p->flags & PROP_FLAG_OWN_COLLISION) && p->generatorCount > 0) fxLightBeamPlace(p, 1);
    // The top bit asks for new reflections. A change in height alone does not set it.
    if (p->position[0] != p->prevPosition[0] || p->position[2] != p->prevPosition[2]) p->mirrorModes |= 0x80000000u;
    if (turned) {
        p->flags |= PROP_FLAG_ROTATION_CHANGED;
        p->prevAngles[0] = p->pitch;
        p->prevAngles[1] = p->yaw;
        p->prevAngles[2] = p->roll;
    }
    // Cleared first, so an object that stood still reports no velocity.
    std::memset(p->moveVelocity, 0, sizeof p->moveVelocity);
    if (moved) {
        if (p->type == PROP_TYPE_CHR && p->ext) {
            f32 d2 = 0.0f;
            for (i32 k = 0; k < 3; ++k) d2 += (p->position[k] - p->prevPosition[k]) * (p->position[k] - p->prevPosition[k]);
            const f32 d = std::sqrt(d2);
            const i32 row = g_statsHooks.chrRow(static_cast<const ChrRecord*>(p->ext.get()));
            // Steps of about 0.032 or less are not added to the distance: 0.03 is ignored and 0.04
            // counts.
            if (d > PROP_STAT_MOVE_MIN && row >= 0) statsAdd(STAT_DISTANCE_MOVED, static_cast<u32>(row), d);
        }
        // The velocity is per tick: 3 units over 2 ticks give 1.5. With no ticks passed it stays
        // zero, which also avoids dividing by zero.
        if (gameTicks > 0)
            for (i32 k = 0; k < 3; ++k)
                p->moveVelocity[k] = (p->position[k] - p->prevPosition[k]) / static_cast<f32>(gameTicks);
        // The old position is replaced last, because the mirror test, the distance and the
        // velocity above all compare against it.
        std::memcpy(p->prevPosition, p->position, sizeof p->prevPosition);
    }
    p->lastFlags = p->flags;
    // propWakes measures an object's update period from this stamp.
    p->stampFrame = gameLevelTicks;
}

void propAttach(PropRecord* p, ModelInstance* parent, i32 part, u32 attachFlags) {
    if (!p || !parent) return;
    PropRecord* owner = parent->owner.get();
    p->flags = (p->flags & ~0x60u) | PROP_FLAG_ATTACHED;
    // Mode 3 makes propBuildMatrix use the stored rotation, which propAttachedMatrix copies from
    // the parent each tick.
    p->rotationMode = 3;
    // The offset and angles of the attachment are not touched here, so values set earlier stay in
    // force. The parent needs an owner: without one the room is kept and propAttachedMatrix falls
    // back to identity.
    p->parentModel = owner && owner->baseModel ? owner->baseModel.get() : parent;
    p->parentPart = part;
    p->attachFlags = attachFlags;
    if (owner) p->room = owner->room;
}

// Cuts the link and clears the offsets, while the position and rotation mode stay as they were, so
// the object remains where it last followed its parent.
void propDetach(PropRecord* p) {
    if (!p) return;
    p->parentPart = -1;
    p->parentModel = nullptr;
    std::memset(p->attachOffset, 0, sizeof p->attachOffset);
    std::memset(p->attachAngles, 0, sizeof p->attachAngles);
    p->attachFlags = 0;
    p->flags &= ~PROP_FLAG_ATTACHED;
    // The bones still hold the parent's placement, so they go back to identity.
    if (ModelInstance* in = propInstance(p))
        if (in->boneMatrices && propBoneCount(p) > 0)
            mtxIdentityArray(reinterpret_cast<Matrix4*>(in->boneMatrices.get()), propBoneCount(p));
}

// Gives an object a real pose on demand, chiefly one that was left at rest this tick. Mark 1 shows
// that a pose was already made, so repeated calls cost nothing.
void propEnsurePose(PropRecord* p) {
    if (!p || !(p->flags & PROP_FLAG_FRAME_LIVE) || (p->marks & 1)) return;
    ModelInstance* in = propInstance(p);
    const i32 bones = propBoneCount(p);
    if (in && bones > 0 && bones <= 4096) {
        // The object gets its own block before the hooks run, because its pointer may lead to the
        // shared rest pose, and writing there would change every other resting object.
        Matrix4* block = static_cast<Matrix4*>(memsbAlloc64(static_cast<u32>(bones) * sizeof(Matrix4)));
        mtxIdentityArray(block, bones);
        in->frameBoneBlock = in->boneMatrices = reinterpret_cast<f32*>(block);
    }
    if (in && (p->frameFlags & PROP_FRAME_RESET_DRAW_STATE)) obResetInstanceDrawState(in);
    // With both step lengths at zero, hooks that advance by them pose the object without moving
    // its animation on. They are global, so they must be restored straight after the call.
    const f32 saved = gameTicksF, savedStep = frameStepF;
    gameTicksF = frameStepF = 0.0f;
    propUpdateMatrix(p);
    gameTicksF = saved;
    frameStepF = savedStep;
}

void propUpdatePose(PropRecord* p) {
    if (!p || (p->flags & PROP_FLAG_POSE_FROZEN)) return;
    propUpdateMatrix(p);
}

// Turns a moving object into one posed by its animation. An object without motion is left alone,
// so a second call does nothing once the motion is gone.
void propStopDynamic(PropRecord* p) {
    if (!p || !p->motion) return;
    propStopMotion(p);
    p->flags |= 0x1040;
    // Rotation mode 2 reads its heading from yaw2, so the current yaw is carried over to keep the
    // object facing the same way.
    p->yaw2 = p->yaw;
    // The callback and the animation must be in place before propUpdatePose, which asks that
    // callback slot for the pose. The stored rotation is rebuilt at the end from the final angles.
    propSetCallback(p, PROP_CALLBACK_MATRIX, propAnimMatrixCallback());
    animPlay(p, 745, 0.0f, 1.0f);
    propUpdatePose(p);
    propRebuildRotation(p);
}
