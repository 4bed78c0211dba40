// Bodies: the registry of ten with its level limit, creation from a character or a definition,
// recycling, ageing and the fade, the fall and the landing, and the pose double.
#include "props/body.h"
#include "props/propbodystandin.h"

#include "anim/anim.h"
#include "anim/animgroup.h"
#include "anim/ragdoll.h"
#include "bg/bg.h"
#include "camera/camera.h"
#include "character/chrrecord.h"
#include "core/gamesetup.h"
#include "core/maths.h"
#include "core/rand.h"
#include "core/time.h"
#include "cutscene/csanim.h"
#include "enemy/aiprop.h"
#include "enemy/event.h"
#include "game/save.h"
#include "model/obinstance.h"
#include "player/player.h"
#include "player/psi.h"
#include "player/psitk.h"
#include "props/doorint.h"
#include "props/pickup.h"
#include "props/motion.h"
#include "props/prop.h"
#include "sound/sound.h"
#include "world/floor.h"
#include "world/move.h"
#include "world/pad.h"

#include <cmath>
#include <cstring>

namespace {

// Keeps a level's bodies from creation to removal. Each slot pairs a prop in s_slots with the
// BodyRecord of the same index in s_records, and bodyOf leads from one to the other. bodyCreate
// takes a slot, fills the record and installs bodyUpdate, which runs the fall and the states
// (lying, carried, put down, ragdoll), counts the age and fades the body out. A body leaves
// through propFree, whose handler bodyOnFree empties the slot, so bodyInit must have registered it
// first. The pose double and the checkpoint functions work beside this.
constexpr i32 DEFAULT_LIMIT = 10;
constexpr i32 ANIM_LIE_FRONT = 102, ANIM_LIE_SIDE = 103, ANIM_LIE_BACK = 104;
constexpr i32 ANIM_FALL = 346, ANIM_LAND = 348;
constexpr i32 ANIM_POSE_FRONT_ALT = 386, ANIM_POSE_BACK_ALT = 388;
constexpr i32 ANIM_CARRIER_PUT_DOWN = 367;         // forward; 368 backward
constexpr i32 ANIM_BODY_PUT_DOWN = 373;            // 373-378: forward/backward by pose
constexpr i32 ANIM_BODY_DROP = 381, ANIM_BODY_HIDDEN = 383;  // 382 the backward drop
constexpr u32 ANIM_FLAG_HELD_BODY = 0x40000;       // the carrier's animation still holds the body
constexpr u32 ANIM_FLAG_PLACES_BODY = 0x800000;    // the animation places the body: no mover
constexpr i32 SOUND_PUT_DOWN = 2934;
constexpr i32 ANIM_RAGDOLL_POSE = 1309;            // + the registry slot
constexpr i32 SOUND_LAND_FIRST = 2786, SOUND_LAND_COUNT = 10;
constexpr f32 FALL_ACCEL = 0.01f, FALL_MAX = -0.5f;
constexpr f32 KEEP_SECONDS = 30.0f;
constexpr u32 EVENT_KIND_BODY = 4;
constexpr i32 SLOT_NONE = -1;
constexpr u32 SETUP_NO_PLAYER = 1u << 29;

// A null entry is a free slot. The record of the same index has meaning only while the prop is
// set.
PropRecord* s_slots[BODY_SLOTS];
BodyRecord s_records[BODY_SLOTS];
i32 s_cursor;
i32 s_limit = DEFAULT_LIMIT;

i32 slotOf(const PropRecord* p) {
    for (i32 i = 0; i < BODY_SLOTS; ++i)
        if (s_slots[i] && s_slots[i] == p) return i;
    return SLOT_NONE;
}

// Gives -1 without a prop, a model or a track, which equals none of the animation numbers compared
// with it.
i32 currentAnim(PropRecord* p) {
    const AnimTrack* t = p && p->model ? animCurrentTrack(p) : nullptr;
    return t ? static_cast<i32>(t->animId) : -1;
}

bool finished(PropRecord* p, i32 id) { return currentAnim(p) == id && p->model && animHasFinished(p->model); }

// Brings an angle into 0 up to but not including 360: -90 becomes 270 and 360 becomes 0.
f32 wrap360(f32 a) {
    while (a >= 360.0f) a -= 360.0f;
    while (a < 0.0f) a += 360.0f;
    return a;
}

// Keeps bodyIsFree from offering up a body that some player's character has as its target.
bool targetedByPlayer(const PropRecord* body) {
    for (i32 i = 0; i < playerGetCount(); ++i) {
        PlayerRecord* pl = playerGet(i);
        const ChrRecord* chr = pl && pl->chrProp ? chrRecordOf(pl->chrProp.get()) : nullptr;
        if (chr && chr->target.get() == body) return true;
    }
    return false;
}

f32 distSqToCamera(const PropRecord* p) {
    // Without a camera each distance is 0, and bodyPickVictim then settles on the first free body
    // it meets.
    if (!currentCamera) return 0.0f;
    const Vector3& c = currentCamera->position;
    const f32 dx = p->position[0] - c.x, dy = p->position[1] - c.y, dz = p->position[2] - c.z;
    return dx * dx + dy * dy + dz * dz;
}

// The unit normal of a floor face from its first three corners; false for a degenerate face
// (a zero cross product gives no tilt rather than a normal of NaNs).
bool faceNormal(const FloorFace* f, Vector3* n) {
    if (f->vertexCount < 3 || f->vertexCount > 64) return false;
    // The vertices lie directly behind the face's header in memory.
    const FloorVertex* v = reinterpret_cast<const FloorVertex*>(f + 1);
    const f32 ax = v[1].x - v[0].x, ay = v[1].y - v[0].y, az = v[1].z - v[0].z;
    const f32 bx = v[2].x - v[1].x, by = v[2].y - v[1].y, bz = v[2].z - v[1].z;
    Vector3 c = {ay * bz - az * by, az * bx - ax * bz, ax * by - ay * bx};
    const f32 len = std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z);
    // Written as a negated comparison so that a NaN length is turned away too.
    if (!(len > 1e-12f)) return false;
    // Turned to point up whatever the winding of the corners, so the slope taken from it lies
    // between 0 and 90 degrees.
    if (c.y < 0.0f) c = {-c.x, -c.y, -c.z};
    *n = {c.x / len, c.y / len, c.z / len};
    return true;
}

BodyCreateListener s_listener;

// The event guards notice a body by, raised half a unit off the floor.
void postBodyEvent(PropRecord* body, i32 pad) {
    eventSetHeightOffset(eventPostFromObject(static_cast<u32>(-1), body, pad, EVENT_KIND_BODY, 1.0f, -1.0f), 0.5f);
}

void postEvent(PropRecord* body, i32 pad) {
    BodyRecord* r = bodyOf(body);
    if (!r) return;
    if (!(r->flags & BODY_QUIET)) postBodyEvent(body, pad);
    // Also set for a quiet body, which posts nothing: the flag does not prove that an event went
    // out.
    r->flags |= BODY_EVENT_DONE;
}

}  // namespace

// ---- Registry -------------------------------------------------------------------------------

void bodyInit() {
    // Without this handler a freed body would stay in s_slots as a dangling pointer.
    propRegisterHandler(BODY_PROP_TYPE, PROP_SLOT_FREE, bodyOnFree);
    propRegisterHandler(BODY_DOUBLE_PROP_TYPE, PROP_SLOT_FREE, bodyDoubleOnFree);
}
void bodyMake() { bodyInit(); }

void bodyReset() {
    // The slots are only forgotten here; neither the props nor their ragdolls are freed.
    std::memset(s_slots, 0, sizeof s_slots);
    std::memset(s_records, 0, sizeof s_records);
    s_cursor = 0;
    // This limit, not the number of slots, decides when bodyAllocSlot starts to recycle.
    switch (g_gameSetupCurrent.level) {
    case 67: s_limit = 3; break;
    case 77: s_limit = 7; break;
    case 81: s_limit = 5; break;
    default: s_limit = DEFAULT_LIMIT; break;
    }
}

i32 bodyGetLimit() { return s_limit; }
PropRecord* bodySlot(i32 slot) { return slot >= 0 && slot < BODY_SLOTS ? s_slots[slot] : nullptr; }

BodyRecord* bodyOf(const PropRecord* prop) {
    // The common guard: a null prop, another type, a prop marked free and one outside the registry
    // all give null, so callers need to test only the result.
    if (!prop || prop->type != BODY_PROP_TYPE || (prop->flags & PROP_FLAG_FREE)) return nullptr;
    const i32 s = slotOf(prop);
    return s >= 0 ? &s_records[s] : nullptr;
}

BodyDropRecord* bodyGetDropRecord(PropRecord* prop) {
    if (!prop || (prop->flags & PROP_FLAG_FREE) || !prop->ext) return nullptr;
    if (BodyRecord* r = bodyOf(prop)) return &r->drop;
    return nullptr;  // characters lying as bodies keep no record of their own yet
}

// Free means available for recycling: not permanent, lying still and no player's target. A body
// that is already fading still qualifies.
bool bodyIsFree(PropRecord* body) {
    const BodyRecord* r = bodyOf(body);
    return r && !(r->flags & BODY_PERMANENT) && r->drop.state == BODY_LYING && !targetedByPlayer(body);
}

bool bodyIsActive(PropRecord* body) {
    const BodyRecord* r = bodyOf(body);
    // Outside a cutscene this holds for any prop, even one without a body record; during one only
    // a lying body passes.
    return !cutsceneRunning() || (r && r->drop.state == BODY_LYING);
}

bool bodyMayAnimate(PropRecord* body) {
    const BodyRecord* r = bodyOf(body);
    return !cutsceneRunning() || (r && r->word0 == 0);
}

// Takes the first free body that is not drawn, or else the one farthest from the camera. The
// exclude slot lets a caller ask for a second victim, and -1 means that none can go.
i32 bodyPickVictim(i32 exclude) {
    i32 best = -1;
    // Starts below zero so that a body at distance 0 can still be chosen.
    f32 far = -1.0f;
    for (i32 i = 0; i < BODY_SLOTS; ++i) {
        PropRecord* b = s_slots[i];
        if (i == exclude || !b || !bodyIsFree(b)) continue;
        if (!(b->viewMask & 0xFFFF)) return i;  // not drawn this frame
        const f32 d = distSqToCamera(b);
        if (d > far) {
            far = d;
            best = i;
        }
    }
    return best;
}

i32 bodyAllocSlot() {
    // The count starts at 1 for the body about to be added. With a limit of 3, one existing body
    // gives 2 and just takes an empty slot; two give 3 and also start a fade; three give 4 and
    // reuse a slot.
    i32 count = 1, empty = -1;
    for (i32 i = 0; i < BODY_SLOTS; ++i) {
        if (s_slots[i]) ++count;
        else if (empty < 0) empty = i;
    }
    if (count < s_limit) return empty;
    if (count == s_limit) {
        // Keep one slot in reserve: another body starts to fade.
        const i32 v = bodyPickVictim(empty);
        if (v >= 0) bodyStartRemoval(s_slots[v]);
        return empty;
    }
    // The slot returned here still holds a body, which the caller must free. A second victim
    // starts to fade to make room for the next creation; with no victim at all, no body can be
    // made.
    const i32 v = bodyPickVictim(-1);
    if (v < 0) return -1;
    const i32 w = bodyPickVictim(v);
    if (w >= 0) bodyStartRemoval(s_slots[w]);
    return v;
}

// ---- Creation -------------------------------------------------------------------------------

PropRecord* bodyCreate(i32 def, i32 anim, const Vector3* pos, f32 ax, f32 heading, f32 az, u32 flags, PropRecord* source,
                       i32 kind, u32 handle) {
    const f32 at[3] = {pos ? pos->x : 0.0f, pos ? pos->y : 0.0f, pos ? pos->z : 0.0f};
    ChrRecord* chr = source ? chrRecordOf(source) : nullptr;
    // A source's type overrides the kind passed in, and 8 is the value that selects the lying
    // set-up further down.
    if (source) kind = static_cast<i32>(source->type);
    else if (kind == -1) kind = 8;
    const i32 slot = bodyAllocSlot();
    if (slot < 0) return nullptr;
    if (PropRecord* old = s_slots[slot]) {
        // The old body goes before the new one is made: bodyOnFree wipes the record of this slot,
        // which is about to be filled.
        propFree(old);
        s_slots[slot] = nullptr;
    }
    const f32 rot[3] = {ax, heading, az};
    PropRecord* p = propCreateOfType(BODY_PROP_TYPE, def, at, rot, nullptr, 0, handle);
    if (!p) return nullptr;
    s_slots[slot] = p;
    BodyRecord* r = &s_records[slot];
    std::memset(r, 0, sizeof *r);
    // The record belongs to s_records, not to the prop, so freeing the prop must not free it.
    p->ext = r;
    s_cursor = s_limit > 0 ? (s_cursor + 1) % s_limit : 0;
    if (source) {
        propCopyPlacement(p, source);
        propCopyInstanceTracks(p, source);
    }
    p->type = BODY_PROP_TYPE;
    propNotePoints(p);
    r->stamp = gameLevelTicks;
    r->kind = kind;
    const i32 players = playerGetCount();
    // More players mean shorter stays: the default delay and fade together take 7 seconds for one
    // player, 3.5 for two and 1.5 beyond that. The age they are measured against starts only when
    // BODY_KEPT is cleared.
    r->fadeStart = players <= 1 ? 2.0f : (players == 2 ? 1.0f : 0.0f);
    r->fadeSeconds = players <= 1 ? 5.0f : (players == 2 ? 2.5f : 1.5f);
    r->drop.dropCode = -1;
    r->spawnWord0 = -1;
    r->flags = flags | BODY_KEPT | ((flags & BODY_PERMANENT) ? 0u : BODY_MAY_EXPIRE);
    i32 pad = -1;
    bool held = false;
    if (kind == 8) {
        // A body that is put down stays at the height given, without floor tests; any other has
        // its first floor examined by bodyFallUpdate.
        r->drop.flags = (flags & BODY_PUT_DOWN) ? BODY_DROP_NO_FLOOR : BODY_DROP_FIRST_FLOOR;
        if (!chr) {
            const f32 scale = p->model && p->model->model ? obGetScale(p->model->model.get()) : 1.0f;
            r->modelScale = r->drop.animScale = scale;
            // Adds the animation's root at time 0 to the position. With the null position of
            // bodyCreateAtAnimRoot, which stands for the origin, the animation alone decides the
            // place.
            if ((flags & BODY_ROOT_START) && animGetData(anim)) {
                f32 root[3];
                animRootAt(animGetData(anim), 0.0f, scale, root);
                p->position[0] += root[0], p->position[1] += root[1], p->position[2] += root[2];
            }
            if (anim >= 0 && p->model) animPlay(p, anim, 0.0f, 1.0f);
        } else {
            r->modelScale = r->drop.animScale = animGetScale(source);
            if (chr->def) {
                const i32* sd = reinterpret_cast<const i32*>(chr->def.get());
                r->spawnWord0 = sd[0];
                // Kept until the body lands, when bodyReleaseDrop may turn it into a pickup.
                r->drop.dropCode = sd[32];
            }
            f32 delta = 0.0f;
            const i32 pose = bodyLyingPoseWithDelta(source, &delta);
            if (p->model) animPlay(p, pose, 0.25f, 1.0f);
            // The lying pose starts with its own root heading. If the old animation ends at 90
            // degrees and the pose starts at 30, adding 60 to the yaw keeps the body pointing the
            // same way.
            p->yaw = wrap360(p->yaw + delta);
        }
        // Comes after the yaw is final, because the split of the slope into pitch and roll depends
        // on it.
        if (!(flags & BODY_PUT_DOWN)) bodyAlignToFloor(p, 0);
    }
    r->age = 0.0f;
    r->spansRooms = propSpansRooms(p) ? 1 : 0;
    // Hidden until the first bodyUpdate, which sets the flag again.
    p->flags &= ~PROP_FLAG_VISIBLE;
    propSetCallback(p, PROP_CALLBACK_EARLY_UPDATE, bodyUpdate);
    if (!held) {
        if (r->flags & BODY_QUIET) r->flags |= BODY_EVENT_DONE;
        else postEvent(p, pad);
    }
    if (!(flags & BODY_NO_PROP_FLAG)) p->flags |= 0x200;
    return p;
}

void bodyCreateSetListenerForTests(BodyCreateListener fn) { s_listener = fn; }

PropRecord* bodyCreateFromProp(PropRecord* prop) {
    if (!prop) return nullptr;
    if (s_listener) s_listener(prop);
    const Vector3 at = {prop->position[0], prop->position[1], prop->position[2]};
    return bodyCreate(prop->def, -1, &at, prop->pitch, prop->yaw, prop->roll, BODY_NO_PROP_FLAG, prop,
                      static_cast<i32>(prop->type), 0);
}

PropRecord* bodyCreateEx(i32 def, i32 anim, u32 instanceFlags, const Vector3* pos, f32 ax, f32 heading, f32 az, u32 flags,
                         PropRecord* source, i32 kind, u32 mayExpire, u32 handle) {
    // These bodies post no event and are marked for the checkpoint. Without mayExpire they are
    // permanent as well, so bodyPickVictim passes them over.
    flags |= mayExpire ? (BODY_QUIET | BODY_SAVED) : (BODY_QUIET | BODY_SAVED | BODY_PERMANENT);
    PropRecord* p = bodyCreate(def, anim, pos, ax, heading, az, flags, source, kind, handle);
    if (!p) return nullptr;
    if (p->model) p->model->drawFlags = static_cast<u16>(p->model->drawFlags | instanceFlags);
    p->frameFlags |= 0x80;
    if (!(flags & BODY_NO_PROP_FLAG)) p->flags |= 0x200;
    return p;
}

PropRecord* bodyCreateAtPad(i32 padId, i32 def, i32 anim, u32 instanceFlags, u32 mayExpire) {
    const PadRecord* pad = padFindById(padId);
    if (!pad) return nullptr;
    const Vector3 at = {pad->x, pad->y, pad->z};
    return bodyCreateEx(def, anim, instanceFlags, &at, 0.0f, pad->angle, 0.0f, 0, nullptr, 8, mayExpire, 0);
}

PropRecord* bodyCreateAtAnimRoot(i32 def, i32 anim, u32 instanceFlags, u32 mayExpire) {
    return bodyCreateEx(def, anim, instanceFlags, nullptr, 0.0f, 0.0f, 0.0f, BODY_PUT_DOWN | BODY_ROOT_START, nullptr, 8,
                        mayExpire, 0);
}

PropRecord* bodyFindNearest(const Vector3* pos, f32 radius) {
    PropRecord* best = nullptr;
    // The comparison is made on squares and is strict: a body exactly at the radius does not
    // count, and a null position finds nothing.
    f32 bestD = radius * radius;
    for (PropRecord* b : s_slots) {
        if (!b || !pos) continue;
        const f32 dx = b->position[0] - pos->x, dy = b->position[1] - pos->y, dz = b->position[2] - pos->z;
        const f32 d = dx * dx + dy * dy + dz * dz;
        if (d < bestD) {
            bestD = d;
            best = b;
        }
    }
    return best;
}

// ---- Poses ----------------------------------------------------------------------------------

f32 bodyAnimHeadingDelta(i32 a, i32 b) {
    const AnimData* da = animGetData(a);
    const AnimData* db = animGetData(b);
    // A missing animation gives no turn, so the caller keeps its yaw.
    if (!da || !db) return 0.0f;
    // The heading of the root at a's end and b's start, from their yaw tables.
    auto heading = [](const AnimData* d, bool last) {
        if (!d->rootYaw || d->keyCount <= 0) return 0.0f;
        const f32 y = d->rootYaw.get()[last ? d->keyCount - 1 : 0] * 57.29578f;
        return y < 0.0f ? y + 360.0f : y;
    };
    // Brought into the range above -180 up to 180, the shorter way round: an end at 350 and a
    // start at 10 give 340, which becomes -20.
    f32 diff = heading(da, true) - heading(db, false);
    while (diff > 180.0f) diff -= 360.0f;
    while (diff <= -180.0f) diff += 360.0f;
    return diff;
}

i32 bodyPickLyingPose(PropRecord* prop) {
    // Lying on the front is also the answer when there is no prop or none of the three groups is
    // playing.
    if (!prop) return ANIM_LIE_FRONT;
    if (animIsPlayingGroup(prop, 22)) return ANIM_LIE_FRONT;
    if (animIsPlayingGroup(prop, 24)) return ANIM_LIE_SIDE;
    if (animIsPlayingGroup(prop, 23)) return ANIM_LIE_BACK;
    return ANIM_LIE_FRONT;
}

i32 bodyLyingPoseWithDelta(PropRecord* prop, f32* outDelta) {
    const i32 pose = bodyPickLyingPose(prop);
    if (outDelta) *outDelta = bodyAnimHeadingDelta(currentAnim(prop), pose);
    return pose;
}

void bodyRefreshPose(PropRecord* prop) {
    if (prop && prop->model) animUpdatePose(prop, 0);
}

// ---- Removal --------------------------------------------------------------------------------

void bodyStartRemoval(PropRecord* prop) {
    BodyRecord* r = bodyOf(prop);
    if (!r || (r->flags & BODY_PERMANENT)) return;
    r->flags &= ~BODY_KEPT;
    // The fade starts at the present age, that is at once, instead of after the delay set at
    // creation. Clearing BODY_KEPT is what lets bodyUpdate count the age.
    r->fadeStart = r->age;
    prop->flags |= 0x200;
    eventReleaseAllFrom(prop);
}

void bodyExpireAll() {
    for (PropRecord* b : s_slots) {
        const BodyRecord* r = bodyOf(b);
        // Bodies already fading are passed over, since a second bodyStartRemoval would begin their
        // fade anew.
        if (r && (r->flags & BODY_KEPT) && bodyIsFree(b)) bodyStartRemoval(b);
    }
}

void bodyStartRagdoll(PropRecord* prop) {
    BodyRecord* r = bodyOf(prop);
    const i32 slot = slotOf(prop);
    if (!r || slot < 0) return;
    // Each slot has a pose animation of its own, so that ragdolls do not share one: slot 3 uses
    // 1312.
    r->ragdoll = physCreateRagdoll(prop, ANIM_RAGDOLL_POSE + slot);
    animPlay(prop, ANIM_RAGDOLL_POSE + slot, 0.1f, 1.0f);
    r->drop.state = BODY_RAGDOLL;
    r->drop.stillSeconds = 0.0f;
}

void bodyRagdollUpdate(PropRecord* prop) {
    BodyRecord* r = bodyOf(prop);
    if (!r) return;
    BodyDropRecord& d = r->drop;
    const bool held = playerIsPowerOnProp(0, -1, prop) && !cutsceneRunning();
    physPoseFromRagdoll(prop, r->ragdoll);
    physSyncRagdollRoot(prop, r->ragdoll);
    if (held) {
        d.stillSeconds = 0.0f;
        const PlayerRecord* primary = playerGetPrimary();
        const ChrRecord* me = primary ? chrRecordOf(primary->chrProp.get()) : nullptr;
        if (me && me->weapon == 0) {
            psiTkHoldProp(prop);
            // Notes that this body asked for the joint. The key is common to all held objects, so
            // on release a body without this mark leaves the joint alone.
            d.flags |= BODY_DROP_TK_JOINT;
        }
        psiTkPostNoise(prop, 1);
        return;
    }
    const i32 joint = motionJointFind(PSI_TK_JOINT_KEY);
    if (joint >= 0 && (d.flags & BODY_DROP_TK_JOINT)) {
        motionJointFree(joint);
        d.stillSeconds = 0.0f;
        d.flags &= ~BODY_DROP_TK_JOINT;
    } else {
        // Counts the time since the start or the last hold, whatever the speed, so it is not a
        // measure of rest by itself.
        d.stillSeconds += static_cast<f32>(gameTicks) / 60.0f;
    }
    const f32 v2 = prop->velocity[0] * prop->velocity[0] + prop->velocity[1] * prop->velocity[1] +
                   prop->velocity[2] * prop->velocity[2];
    // Needs both: more than 3 seconds on the clock and, at this very moment, a speed under about
    // 0.14.
    if (v2 < 0.02f && d.stillSeconds > 3.0f) {
        physFreeRagdoll(0, &r->ragdoll);
        d.state = BODY_LYING;
        // BODY_DROP_NO_FALL stops the fall update, so the body stays where the ragdoll came to
        // rest.
        d.flags = (d.flags & ~BODY_DROP_FIRST_FLOOR) | BODY_DROP_NO_FALL;
        // A body that announced itself at creation does so again, as it may have come to rest
        // elsewhere.
        if ((r->flags & BODY_EVENT_DONE) && !(r->flags & BODY_QUIET)) postBodyEvent(prop, -1);
    }
    // Fallen out of the level: no room from far below up to 10 above its centre.
    const f32 box[6] = {prop->position[0] + prop->centreOffset[0], -1e30f, prop->position[2] + prop->centreOffset[2],
                        prop->position[0] + prop->centreOffset[0], prop->position[1] + prop->centreOffset[1] + 10.0f,
                        prop->position[2] + prop->centreOffset[2]};
    // The prop may be gone after this, so callers must ask bodyOf again before they touch it or
    // its record.
    if (bgCountRoomsInBox(0, box) == 0) propFree(prop);
}

u32 bodyOnFree(PropRecord* prop, uptr) {
    const i32 s = slotOf(prop);
    if (BodyRecord* r = bodyOf(prop); r && r->ragdoll) physFreeRagdoll(0, &r->ragdoll);
    // The slot was found by pointer alone, so it is emptied even for a prop that bodyOf refuses.
    if (s >= 0) {
        s_slots[s] = nullptr;
        std::memset(&s_records[s], 0, sizeof s_records[s]);
    }
    // The pointer led into s_records, where the next body in this slot will have its data.
    if (prop) prop->ext = nullptr;
    return 1;
}

// ---- The update -----------------------------------------------------------------------------

void bodyUpdate(PropRecord* prop, i32) {
    if (g_gameSetupCurrent.flags & SETUP_NO_PLAYER) return;
    BodyRecord* r = bodyOf(prop);
    if (!r) return;
    const bool cutscene = cutsceneRunning() != 0;
    if (!cutscene || r->drop.state == BODY_LYING) {
        bodyStateUpdate(prop);
        // The state update may have freed the body; r would then point to a cleared record.
        if (!bodyOf(prop)) return;
    }
    const f32 seconds = static_cast<f32>(gameTicks) / 60.0f;
    if (!(r->flags & BODY_KEPT)) {
        r->age += seconds;
    } else if (!(r->flags & BODY_PERMANENT)) {
        if (static_cast<i32>(prop->prevViewMask) >= 0 && !cutscene) {
            // The time runs from the stamp, which moves along while the top bit of prevViewMask is
            // set or a cutscene runs. Thirty seconds after the last such frame the body is no
            // longer kept, and the age starts to count towards the fade's delay.
            if (static_cast<f32>(gameLevelTicks - r->stamp) / 60.0f > KEEP_SECONDS) r->flags &= ~BODY_KEPT;
        } else {
            r->stamp = gameLevelTicks;
        }
    }
    if ((r->flags & BODY_MAY_EXPIRE) && r->drop.state == BODY_LYING) {
        // A second clock, which does not look at the view mask: after thirty seconds of lying the
        // fade starts at once. Leaving the lying state sets it back to 0.
        r->stillSeconds += seconds;
        if (r->stillSeconds > KEEP_SECONDS && (r->flags & BODY_KEPT)) bodyStartRemoval(prop);
    } else {
        r->stillSeconds = 0.0f;
    }
    if (r->age >= r->fadeStart && !(r->flags & BODY_KEPT) && prop->model) {
        // Goes from 0 to 1 over the fade, so halfway v is 63. A fade without length gives 2, which
        // counts as finished.
        const f32 f = r->fadeSeconds > 0.0f ? (r->age - r->fadeStart) / r->fadeSeconds : 2.0f;
        if (f <= 1.0f) {
            const i32 v = static_cast<i32>(127.0f - 127.0f * f);
            // A body that spans rooms changes to mode 2 once v is under 44, about two thirds of
            // the way through.
            obSetInstanceDrawModes(prop->model, 15, -1, (v < 44 && r->spansRooms) ? 2 : 4, v);
        } else {
            obSetInstanceDrawModes(prop->model, 15, -1, 2, 0);
        }
    }
    if (!(r->flags & BODY_KEPT) && r->fadeStart + r->fadeSeconds <= r->age) {
        // Nothing below may run after this, as both the prop and its record are gone.
        propFree(prop);
        return;
    }
    if (!(prop->flags & PROP_FLAG_POSE_FROZEN)) prop->flags |= PROP_FLAG_VISIBLE;
    if (cutscene && r->drop.state != BODY_LYING) prop->flags &= ~PROP_FLAG_VISIBLE;
}

void bodyStateUpdate(PropRecord* prop) {
    BodyRecord* r = bodyOf(prop);
    if (!r) return;
    BodyDropRecord& d = r->drop;
    if (!(d.flags & BODY_DROP_NO_FALL)) bodyFallUpdate(prop);
    if (!bodyOf(prop)) return;
    switch (d.state) {
    case BODY_LYING: {
        // The same two bits that bodyFallUpdate lifts from the player's character so that it does
        // not block a move.
        prop->flags &= ~0x60u;
        f32 delta = 0.0f;
        if (finished(prop, ANIM_LAND) || finished(prop, ANIM_LAND + 1)) {
            const i32 pose = bodyLyingPoseWithDelta(prop, &delta);
            animPlay(prop, pose, 0.0f, 1.0f);
            // Has the next fall update examine the floor once more, after which a body at rest can
            // drop out of the floor tests.
            d.flags |= BODY_DROP_FIRST_FLOOR;
            prop->yaw = wrap360(prop->yaw + delta);
        }
        break;
    }
    case BODY_PICKED_UP:
        d.state = BODY_CARRIED;
        // The position stored in carry becomes an offset from the body: 5 with the body at 3
        // leaves 2. BODY_PUTTING_DOWN later works this offset off.
        for (i32 k = 0; k < 3; ++k) d.carry[k] -= prop->position[k];
        break;
    case BODY_CARRIED: {
        PropRecord* carrier = d.carrier.get();
        // A missing carrier gives no player, which counts as being put down.
        const PlayerRecord* pl = carrier ? doorChrPlayer(carrier) : nullptr;
        if (pl && (pl->flags & PLAYER_FLAG_CARRY)) break;  // still on the carrier's shoulder
        d.flags &= ~BODY_DROP_NO_FALL;
        // The put-down that matches the carrier's: forward, or backward turned about; each by
        // the pose the body lies in (face down, on its back, or any other).
        const i32 pose = currentAnim(prop);
        // Picks one of three pairs of animations: a body on its back that is put down backward
        // plays 373 + 1 + 4 = 378.
        const i32 by = pose == ANIM_LIE_FRONT || pose == ANIM_POSE_FRONT_ALT ? 2
                       : pose == ANIM_LIE_BACK || pose == ANIM_POSE_BACK_ALT ? 4
                                                                              : 0;
        if (carrier && animIsCurrent(carrier, ANIM_CARRIER_PUT_DOWN)) {
            animPlay(prop, ANIM_BODY_PUT_DOWN + by, 0.0f, 1.0f);
        } else if (carrier && animIsCurrent(carrier, ANIM_CARRIER_PUT_DOWN + 1)) {
            prop->yaw = wrap360(prop->yaw + 180.0f);
            prop->yaw2 = wrap360(prop->yaw2 + 180.0f);
            animPlay(prop, ANIM_BODY_PUT_DOWN + 1 + by, 0.0f, 1.0f);
        }
        bodyRefreshPose(prop);
        const Vector3 at = {prop->position[0], prop->position[1], prop->position[2]};
        soundPlayDelayedAt(SOUND_PUT_DOWN, 48, &at);
        d.state = BODY_PUTTING_DOWN;
        break;
    }
    case BODY_PUTTING_DOWN: {
        // The rest of the offset, once the animation reaches its first marker for the way it goes.
        const bool up = d.carry[1] > 0.0f;
        // The speed is 3.5 units a second upward and 1 downward, turned into a step for this
        // update's ticks.
        const f32 limit = static_cast<f32>(gameTicks) * (up ? 3.5f : 1.0f) / 60.0f;
        if (animMarkerReached(prop, up ? 0x20u : 0x40u, 1)) {
            const f32 len = std::sqrt(d.carry[0] * d.carry[0] + d.carry[1] * d.carry[1] + d.carry[2] * d.carry[2]);
            // Shortens the step to the limit but keeps its direction. When the rest is shorter
            // than the limit, k is 1 and carry ends at exactly 0.
            const f32 k = len > limit && len > 0.0f ? limit / len : 1.0f;
            for (i32 a = 0; a < 3; ++a) {
                const f32 step = d.carry[a] * k;
                prop->position[a] += step;
                d.carry[a] -= step;
            }
        }
        PropRecord* carrier = d.carrier.get();
        // Losing the carrier also ends this state, even if some of the offset is left.
        if (!carrier || !propIsLive(carrier) || !animHasFlags(carrier, ANIM_FLAG_HELD_BODY, 0)) d.state = BODY_PUT_DOWN_ANIM;
        break;
    }
    case BODY_PUT_DOWN_ANIM:
        if (finished(prop, ANIM_BODY_DROP) || finished(prop, ANIM_BODY_DROP + 1)) {
            // Asked before animPlay replaces the animation. The variant, 0 or 1, selects the fall,
            // and the landing follows from the fall.
            d.fallVariant = finished(prop, ANIM_BODY_DROP) ? 0 : 1;
            animPlay(prop, ANIM_FALL + d.fallVariant, 0.0f, 1.0f);
            bodyRefreshPose(prop);
            d.state = BODY_LYING;
            d.vspeed = 0.0f;
            prop->velocity[0] = prop->velocity[1] = prop->velocity[2] = 0.0f;
        } else if (finished(prop, ANIM_BODY_HIDDEN)) {
            d.state = BODY_PUT_DOWN_STILL;
        }
        break;
    case BODY_RAGDOLL: bodyRagdollUpdate(prop); break;
    default: break;
    }
}

void bodyFallUpdate(PropRecord* prop) {
    BodyRecord* r = bodyOf(prop);
    if (!r) return;
    BodyDropRecord& d = r->drop;
    const f32 ticks = static_cast<f32>(gameTicks);
    // Where the animation's root motion takes the body, turned by its heading and the turn
    // still to make.
    Vector3 target = {prop->position[0], prop->position[1], prop->position[2]};
    if (const ModelInstance* in = prop->model.get()) {
        const f32 a = (d.turnLeft + prop->yaw) * 0.017453292f, c = std::cos(a), sn = std::sin(a);
        // The root moves in the body's own frame and is turned by the heading: at 90 degrees a
        // step of 1 along z becomes a step of 1 along x.
        const f32 ox = in->trackA.rootDelta[0], oz = in->trackA.rootDelta[2];
        target.x += ox * c + oz * sn;
        target.z += oz * c - ox * sn;
    }
    bool landed = false;
    // Starts as the body's own height, so that the code below has a usable value when no floor is
    // looked for.
    f32 floor = target.y;
    if (!(d.flags & BODY_DROP_NO_FLOOR) && d.state == BODY_LYING && !animHasFlags(prop, ANIM_FLAG_HELD_BODY, 0)) {
        void* face = nullptr;
        u32 floorFlags = 0;
        floor = floorGetHeight(&target, 0.4f, 0.5f, &face, &floorFlags, 0, 0);
        if (d.flags & BODY_DROP_FIRST_FLOOR) {
            // The first floor looked at: with none under it, or on a floor bodies lie still on
            // (but on level 100), the body is not tested again until it falls.
            d.flags &= ~BODY_DROP_FIRST_FLOOR;
            const FloorFace* f = static_cast<const FloorFace*>(face);
            if (!f || (f->kind == FLOOR_KIND_BODY_REST && g_gameSetupCurrent.level != 100)) d.flags |= BODY_DROP_NO_FALL;
        }
        if (!face) {
            // With nothing to land on, the body is not moved, and without BODY_KEPT it begins to
            // age towards its removal.
            r->flags &= ~BODY_KEPT;
            return;
        }
        const i32 cur = currentAnim(prop);
        const bool falling = cur == ANIM_FALL || cur == ANIM_FALL + 1;
        const bool landing = cur == ANIM_LAND || cur == ANIM_LAND + 1;
        // The margin of 0.05 keeps small gaps from starting a fall, and a landing already under
        // way is not broken off.
        if (floor < target.y - 0.05f && !landing) {
            // Speed is in units per tick: 0.01 is added for each tick, so the limit of 0.5 is
            // reached after 50 ticks.
            d.vspeed -= ticks * FALL_ACCEL;
            if (d.vspeed < FALL_MAX) d.vspeed = FALL_MAX;
            target.x += ticks * prop->velocity[0];
            target.y += ticks * (prop->velocity[1] + d.vspeed);
            target.z += ticks * prop->velocity[2];
            // Stops the step at the floor; the next update then finds no gap left and starts the
            // landing.
            if (target.y < floor) target.y = floor;
            if (!falling) {
                d.flags &= ~(BODY_DROP_NO_FALL | BODY_DROP_FIRST_FLOOR);
                if (prop->model) animPlay(prop, ANIM_FALL + (d.fallVariant ? 1 : 0), 0.0f, 1.0f);
                bodyRefreshPose(prop);
            }
        } else if (falling) {
            const Vector3 at = {prop->position[0], prop->position[1], prop->position[2]};
            // One of ten sounds in a row, 2786 to 2795.
            soundPlayAt(SOUND_LAND_FIRST + static_cast<i32>(randNext() % SOUND_LAND_COUNT), &at);
            if (prop->model) animPlay(prop, cur == ANIM_FALL ? ANIM_LAND : ANIM_LAND + 1, 0.0f, 1.0f);
            d.vspeed = 0.0f;
            target.y = floor;
            landed = true;
        } else {
            d.vspeed = 0.0f;
            prop->velocity[0] = prop->velocity[1] = prop->velocity[2] = 0.0f;
            target.y = floor;
        }
    }
    // The move itself, with the mover (the player's character does not block it meanwhile);
    // not while carried, nor when the animation places the body itself.
    const bool placed = animHasFlags(prop, ANIM_FLAG_PLACES_BODY, 0) != 0;
    if (!placed && d.state != BODY_PICKED_UP && d.state != BODY_CARRIED) {
        const Vector3 from = {prop->position[0], prop->position[1], prop->position[2]};
        PropRecord* mine = playerGetPrimary() ? playerGetPrimary()->chrProp.get() : nullptr;
        // Remembers which of the two bits were set, so that restoring them does not set one that
        // was clear.
        const u32 saved = mine ? mine->flags & 0x60u : 0u;
        if (mine) mine->flags &= ~0x60u;
        floorMoveChrAlt(-1, &from, &target, 0.5f, 0.02f, nullptr, 0, 0);
        if (mine) mine->flags |= saved;
    }
    // The mover was given the target to change, so a landing body is put back at the height found
    // above.
    if (d.vspeed == 0.0f && (currentAnim(prop) == ANIM_LAND || currentAnim(prop) == ANIM_LAND + 1)) target.y = floor;
    // The turn still to make, at its rate over one play of the animation.
    if (d.turnRate != 0.0f) {
        const AnimData* data = animGetData(currentAnim(prop));
        const f32 seconds = data ? data->duration : 0.0f;
        // An animation of one second and a rate of 90 give 1.5 degrees a tick. Without a duration
        // the whole remaining turn is made at once.
        const f32 step = seconds > 0.0f ? ticks / (seconds * 60.0f) * d.turnRate : d.turnLeft;
        // The last step is cut to what is left, so the turn ends exactly and does not overshoot.
        const f32 turn = std::fabs(step) >= std::fabs(d.turnLeft) ? d.turnLeft : step;
        d.turnLeft = turn == d.turnLeft ? 0.0f : d.turnLeft - turn;
        prop->yaw = wrap360(prop->yaw + turn);
        prop->yaw2 = wrap360(prop->yaw2 + turn);
        if (d.turnLeft == 0.0f) d.turnRate = d.word6 = 0.0f;
    }
    prop->position[0] = target.x, prop->position[1] = target.y, prop->position[2] = target.z;
    const i32 room = floorFindRoom(&target, 0.69f, 0.0f);
    // When no room is found the body keeps the one it had.
    if (room > 0) prop->room = room;
    // Waits until the position and room are written, because the pickup is created from both.
    if (landed) bodyReleaseDrop(prop);
    if (placed) {
        // Upright again at 2.2 degrees an update; then placed by the animation alone.
        auto toZero = [](f32 a) { return std::fabs(a) <= 2.2f ? 0.0f : a - (a > 0.0f ? 2.2f : -2.2f); };
        prop->pitch = toZero(prop->pitch);
        prop->roll = toZero(prop->roll);
        // bodyAlignToFloor takes mode 1 as its sign to start level and go back to mode 2.
        if (prop->pitch == 0.0f && prop->roll == 0.0f) prop->rotationMode = 1;
    } else if (!(d.flags & BODY_DROP_NO_FLOOR)) {
        bodyAlignToFloor(prop, 1);
    }
}

void bodyAlignToFloor(PropRecord* prop, i32 smooth) {
    if (!prop) return;
    if (prop->rotationMode == 1) {
        prop->pitch = prop->roll = 0.0f;
        prop->rotationMode = 2;
    }
    const Vector3 at = {prop->position[0], prop->position[1], prop->position[2]};
    void* face = nullptr;
    u32 flags = 0;
    floorGetHeight(&at, 0.1f, 0.3f, &face, &flags, 0, 0);
    f32 ax = 0.0f, az = 0.0f;
    Vector3 n = {0.0f, 1.0f, 0.0f};
    if (face && faceNormal(static_cast<const FloorFace*>(face), &n) && n.y < 1.0f) {
        const f32 slope = std::acos(n.y > 1.0f ? 1.0f : n.y) * 57.29578f;
        // On slopes of 5 degrees or less the body lies flat.
        if (slope > 5.0f) {
            // The downhill direction relative to the heading. A slope of 20 degrees falling
            // straight ahead becomes a pitch of 20; one falling at 90 degrees to the heading
            // becomes a roll of -20.
            f32 d = std::atan2(n.x, n.z) * 57.29578f - prop->yaw;
            while (d > 180.0f) d -= 360.0f;
            while (d <= -180.0f) d += 360.0f;
            // The 2048-step sine table's angle.
            const i32 i = static_cast<i32>(std::lround(d * 0.017453292f * 2048.0f / 6.2831853f)) & 2047;
            const f32 a = static_cast<f32>(i) * 6.2831853f / 2048.0f;
            ax = slope * std::cos(a);
            az = -slope * std::sin(a);
        }
    }
    if (smooth) {
        // Limits the change to 1.5 degrees a call for a body in motion; creation passes 0 and
        // takes the full tilt at once. Without a floor the target is 0, so the body levels out.
        auto toward = [](f32 from, f32 to) {
            const f32 step = 1.5f;
            return to > from + step ? from + step : (to < from - step ? from - step : to);
        };
        ax = toward(prop->pitch, ax);
        az = toward(prop->roll, az);
    }
    prop->pitch = ax;
    prop->roll = az;
}

void bodyReleaseDrop(PropRecord* prop) {
    BodyRecord* r = bodyOf(prop);
    if (!r || r->drop.dropCode < 0) return;
    const i32 code = r->drop.dropCode;
    // Cleared before anything is made, so that a second landing yields no second pickup.
    r->drop.dropCode = -1;
    // Only codes 256 to 511 make a pickup, with the low byte as the item: 259 gives item 3.
    if (code / 256 != 1) return;
    const Vector3 at = {prop->position[0], prop->position[1], prop->position[2]};
    PropRecord* item = pickupCreate(PICKUP_DROPPED, PICKUP_KIND_ITEM, code & 255, &at, 0, 0, 0, 0, 0, 0);
    PropRecord* c = currentPlayer ? currentPlayer->chrProp.get() : nullptr;
    const ChrRecord* chr = c ? chrRecordOf(c) : nullptr;
    if (item) pickupToss(item, 0.25f, chr ? chr->slot : 0, prop->room, -1);
}

// ---- The pose double ------------------------------------------------------------------------

PropRecord* bodyCreateDouble(PropRecord* source) {
    if (!source) return nullptr;
    const f32 rot[3] = {source->pitch, source->yaw, source->roll};
    PropRecord* p = propCreateOfType(BODY_DOUBLE_PROP_TYPE, source->def, source->position, rot, nullptr, 0, 0);
    if (!p) return nullptr;
    propCopyPlacement(p, source);
    p->flags &= ~(0x1u | 0x20u | 0x40u);
    // Each of the two points to the other; a further double of the same source takes over the
    // source's link.
    p->linkedProp = source;
    source->linkedProp = p;
    propSetCallback(p, PROP_CALLBACK_LATE_TICK, bodyDoubleTick);
    // The double's bones are copied from the source in bodyDoubleTick.
    propSetCallback(p, PROP_CALLBACK_MATRIX, nullptr);
    return p;
}

u32 bodyDoubleOnFree(PropRecord* prop, uptr) {
    PropRecord* s = prop ? prop->linkedProp.get() : nullptr;
    // The link is cleared only if it still leads here, as a newer double may have taken it over.
    if (s && s->linkedProp.get() == prop) s->linkedProp = nullptr;
    return 1;
}

void bodyDoubleTick(PropRecord* prop, i32) {
    PropRecord* s = prop ? prop->linkedProp.get() : nullptr;
    if (!s) return;
    prop->room = s->room;
    std::memcpy(prop->position, s->position, sizeof prop->position);
    prop->yaw = s->yaw, prop->pitch = s->pitch, prop->roll = s->roll;
    ModelInstance* a = prop->model.get();
    ModelInstance* b = s->model.get();
    if (!a || !b) return;
    if (a->drawFlags != b->drawFlags) {
        a->drawFlags = b->drawFlags;
        prop->frameFlags |= 0x80;
    }
    // If either pose is frozen, the double keeps the bones it has; position and angles have
    // already been copied.
    if ((prop->flags | s->flags) & PROP_FLAG_POSE_FROZEN) return;
    const ModelHeader* ha = a->model.get();
    const ModelHeader* hb = b->model.get();
    // Equal bone counts are required because the copy's length comes from the double: 16 floats
    // for each bone.
    if (a->boneMatrices && b->boneMatrices && ha && hb && ha->skin == hb->skin && ha->skin > 0)
        std::memcpy(a->boneMatrices.get(), b->boneMatrices.get(), sizeof(f32) * 16 * static_cast<u32>(ha->skin));
}

// ---- Checkpoints ----------------------------------------------------------------------------

namespace {
#pragma pack(push, 1)
// Order and sizes are the layout in the save. Packing leaves out the two bytes that would
// otherwise follow def and make it 44 bytes long.
struct BodySaved {
    u32 handle;
    u16 def;
    u32 anim;
    u32 drawFlags;
    f32 pos[3];
    f32 ax, heading, az;
    u32 flags;
};
#pragma pack(pop)
static_assert(sizeof(BodySaved) == 42);
constexpr i32 BODY_DEFS = 1225;
}  // namespace

void bodySaveOne(SaveContext* ctx, PropRecord* prop) {
    BodySaved s{};
    // Mode 1 writes the given body; any other mode reads a record and creates a body from it, and
    // prop is then not used.
    if (ctx->mode == 1) {
        const BodyRecord* r = bodyOf(prop);
        if (!r) return;
        s.handle = prop->handle;
        s.def = prop->def;
        // A body without an animation stores -1, which comes back as -1 through the cast on
        // reading.
        s.anim = static_cast<u32>(currentAnim(prop));
        s.drawFlags = prop->model ? prop->model->drawFlags : 0u;
        std::memcpy(s.pos, prop->position, sizeof s.pos);
        s.ax = prop->pitch, s.heading = prop->yaw, s.az = prop->roll;
        s.flags = r->flags;
        ctx->cursor = saveSync(ctx, &s, sizeof s, nullptr, 0);
        return;
    }
    ctx->cursor = saveSync(ctx, nullptr, 0, &s, sizeof s);
    // A definition past the table creates from no row: the record is read and skipped.
    if (s.def >= BODY_DEFS) return;
    const Vector3 at = {s.pos[0], s.pos[1], s.pos[2]};
    PropRecord* p = bodyCreateEx(s.def, static_cast<i32>(s.anim), 0, &at, s.ax, s.heading, s.az, 0, nullptr, 8,
                                 (s.flags & BODY_EVENT_DONE) ? 1u : 0u, s.handle);
    // The saved flags replace those the model was created with instead of being added to them.
    if (p && p->model) p->model->drawFlags = static_cast<u16>(s.drawFlags);
}

void bodySaveAll(SaveContext* ctx) {
    u32 count = 0;
    if (ctx->mode == 1) {
        for (PropRecord* b : s_slots) {
            const BodyRecord* r = bodyOf(b);
            // The same test as in the writing loop below; if the two differed, the count would not
            // match the records that follow it.
            if (r && (r->flags & BODY_SAVED) && !(r->flags & BODY_NEVER_SAVED)) ++count;
        }
        ctx->cursor = saveSync(ctx, &count, sizeof count, nullptr, 0);
        for (PropRecord* b : s_slots) {
            const BodyRecord* r = bodyOf(b);
            if (r && (r->flags & BODY_SAVED) && !(r->flags & BODY_NEVER_SAVED)) bodySaveOne(ctx, b);
        }
        return;
    }
    ctx->cursor = saveSync(ctx, nullptr, 0, &count, sizeof count);
    // No more than 64 records are read, whatever the stored count says.
    for (u32 i = 0; i < count && i < 64; ++i) bodySaveOne(ctx, nullptr);
}
