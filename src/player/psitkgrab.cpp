// The telekinesis grips by type and their decays: each grip installs its decay in the object's
// slot 6, which runs every frame after the grip ended, lowers the strength and removes itself
// when the strength is gone.
#include "player/psitk.h"

#include "character/damage.h"
#include "core/ctrl.h"
#include "core/rand.h"
#include "model/ob.h"
#include "core/time.h"
#include "model/obinstance.h"
#include "player/player.h"
#include "player/playeraim.h"
#include "props/cupboard.h"
#include "props/door.h"
#include "props/motion.h"
#include "props/pickup.h"
#include "props/prop.h"
#include "props/switch.h"
#include "props/watcher.h"
#include "sound/sound.h"
#include "sound/soundwin32.h"
#include "weapon/gundef.h"
#include "world/pad.h"

#include <algorithm>
#include <cmath>

namespace {
// Answers a telekinesis grip according to the kind of object and plays out the motion that remains
// afterwards. A grip function runs for each gripped frame and installs the matching decay in
// PSI_TK_SLOT_DECAY; that callback takes a share of tkStrength away at each call, moves the object
// in proportion to it and empties the slot at zero. The two halves thus meet in tkStrength and in
// the slot, and an occupied slot also tells a grip that its first-time set-up is done. Bodies and
// pickups are handed on to psiTkHoldProp and psiTkMovePropTo for the pull itself.
constexpr i32 SOUND_DOOR_LOOP = 146, SOUND_WATCHER_A = 377, SOUND_WATCHER_B = 378;
constexpr f32 DOOR_HELD_LIMIT = 1.5707964f;
constexpr f32 SWITCH_USE_AT = 0.024f;
constexpr u32 SWITCH_BY_POWER = 0x10000, SWITCH_POWER_RESETS = 0x4000, SWITCH_POWER_HELD = 0x8000;
constexpr u32 CUPBOARD_MOVING = 0x02;
constexpr f32 PICKUP_MASS = 10.0f;
constexpr i32 GUN_MSG_PICKUP_MASS = 10;
constexpr f32 WATCHER_DAMAGE = 0.02f;
constexpr i32 DAMAGE_TYPE_POWER = 21;
constexpr i32 WATCHER_IDLE = 1, WATCHER_SHAKEN = 2, WATCHER_SETTLING = 3;
constexpr f32 RAD_TO_DEG = 57.29578f;

f32 clockF() { return static_cast<f32>(gameLevelTicks); }
f32 ticksF() { return static_cast<f32>(gameTicks); }
f32 tableSin(f32 a) { return sineTableSin(a); }

// An occupied slot is left alone, so a grip can call this on every held frame.
void installDecay(PropRecord* o, PropCallbackFn fn) {
    if (!propGetCallback(o, PSI_TK_SLOT_DECAY)) propSetCallback(o, PSI_TK_SLOT_DECAY, fn);
}

// Lowers the strength by the decay; true while some is left. At 0 the slot is cleared.
bool decay(PropRecord* o, f32 by) {
    // Callers pass a share of the strength, which alone would shrink without reaching zero; the
    // minimum loss makes the decay end. At a rate of 0.05 and one tick, a strength of 0.01 would
    // lose 0.0005 and loses 0.001 instead.
    o->tkStrength -= std::max(by, 0.001f);
    if (o->tkStrength > 0.0f) return true;
    o->tkStrength = 0.0f;
    return false;
}

void endDecay(PropRecord* o) {
    propSetCallback(o, PSI_TK_SLOT_DECAY, nullptr);
    o->tkStrength = 0.0f;
}

// A held door's fraction may go half pi to either side of zero; the fraction of other kinds runs
// from 0 to 1.
void doorLimits(const DoorRecord* d, f32* lo, f32* hi) {
    *lo = d->kind == DOOR_KIND_HELD ? -DOOR_HELD_LIMIT : 0.0f;
    *hi = d->kind == DOOR_KIND_HELD ? DOOR_HELD_LIMIT : 1.0f;
}

void pushDoor(DoorRecord* d, f32 push) {
    f32 lo, hi;
    doorLimits(d, &lo, &hi);
    d->state = DOOR_CLOSING;
    d->fraction = std::clamp(d->fraction + push, lo, hi);
}

Vector3 posOf(const PropRecord* o) { return {o->position[0], o->position[1], o->position[2]}; }

// The door object's second voice word keeps the power's loop sound (0 none, else handle + 1).
bool hasDoorVoice(const PropRecord* o) { return o->loopSound2 > 0; }
// Ask hasDoorVoice first: a stored 0 comes out as handle -1.
SoundHandle doorVoice(const PropRecord* o) { return static_cast<SoundHandle>(o->loopSound2 - 1); }
// The offset of one tells handle 0, stored as 1, from no voice. A negative handle, from a failed
// play or passed to forget the voice, is stored as 0.
void keepDoorVoice(PropRecord* o, SoundHandle h) { o->loopSound2 = h >= 0 ? h + 1 : 0; }
}  // namespace

// Nothing is moved here: psiTkWobbleProp does the rocking, on the bone matrices, and leaves the
// object's position as it is.
void psiTkGrabProp(PropRecord* o) {
    installDecay(o, psiTkWobbleProp);
    propWakeNeighbours(o);
    psiTkPostNoise(o, 1);
}

void psiTkGrabBody(PropRecord* o) {
    o->frameFlags |= PROP_FRAME_POWER_HELD;
    installDecay(o, psiTkDecayBody);
    psiTkPostNoise(o, 1);
}

void psiTkGrabPickup(PropRecord* o) {
    // An empty slot means the grip has just begun. The set-up runs once, and later calls only post
    // the noise.
    if (!propGetCallback(o, PSI_TK_SLOT_DECAY)) {
        PickupRecord* pk = pickupOf(o);
        if (!pk) return;
        // The body comes first: with the pool full nothing changes and the grip tries again.
        if (!o->motion) {
            const u32 h = motionAlloc(o);
            if (!h) return;
            o->motion = h;
            f32 mass = PICKUP_MASS;
            // The gun's handler gets a pointer to the mass and may replace the default of 10 for a
            // weapon.
            if (pk->kind == PICKUP_KIND_WEAPON) gunCallHandler(GUN_MSG_PICKUP_MASS, heldWeaponGun(pk->id, 1), nullptr, nullptr, &mass);
            motionStart(h, o, 1.0f, 0.02f, 0.1f, 0.1f, static_cast<i32>(mass), MOTION_ANGULAR_DRAG);
        }
        propSetCallback(o, PSI_TK_SLOT_DECAY, psiTkDecayPickup);
        // With this slot empty no early update works against the pull; psiTkDecayPickup puts
        // pickupUpdate back when the body has come to rest.
        propSetCallback(o, PROP_CALLBACK_EARLY_UPDATE, nullptr);
        pk->state = PICKUP_RESTING;
        pk->activity = 3;
        pk->bouncesLeft = 0;
    }
    psiTkPostNoise(o, 1);
}

void psiTkGrabWatcher(PropRecord* o) {
    void* w = o->ext.get();
    if (propWatcherGetState(w) == WATCHER_IDLE) return;
    // Damage is dealt on each call while the strength is full, not once per grip.
    if (o->tkStrength >= PSI_TK_FULL) {
        // The record's pointers are 32 bits wide: the points live in static storage.
        static Vector3 s_at, s_zero;
        DamageRecord dr;
        damageInit(&dr);
        s_at = {o->position[0] + o->centreOffset[0], o->position[1] + o->centreOffset[1] + 0.01f,
                o->position[2] + o->centreOffset[2]};
        s_zero = {};
        dr.victim = o;
        dr.amount = WATCHER_DAMAGE;
        dr.damageType = DAMAGE_TYPE_POWER;
        dr.hitPos = &s_at;
        dr.push = &s_zero;
        damageApply(&dr);
    }
    if (!propGetCallback(o, PSI_TK_SLOT_DECAY)) {
        // Only a watcher that is neither alerted nor on becomes shaken, and psiTkDecayWatcher
        // later settles it only if it is still in that state.
        if (!propWatcherIsAlerted(w) && !propWatcherIsOn(w)) propWatcherSetState(w, WATCHER_SHAKEN, 0);
        propSetCallback(o, PSI_TK_SLOT_DECAY, psiTkDecayWatcher);
    }
    // A watcher without health left gets no shaking, so the decay is taken out again.
    if (o->health <= 0.0f) propSetCallback(o, PSI_TK_SLOT_DECAY, nullptr);
}

bool psiTkDoorMovable(const PropRecord* o) {
    const DoorRecord* d = o ? doorOf(o) : nullptr;
    return d && d->kind == DOOR_KIND_HELD && !(d->flags & DOOR_LOCKED);
}

void psiTkGrabDoor(PropRecord* o, const PlayerRecord* p) {
    DoorRecord* d = doorOf(o);
    if (!d) return;
    // A locked door gets the decay too, since its strength must still run down; only the sound and
    // the push are kept from it.
    installDecay(o, psiTkDecayDoor);
    if (!(d->flags & DOOR_LOCKED)) {
        const Vector3 at = posOf(o);
        // The loop starts silent and takes its volume from the strength on later calls: 0.3 gives
        // about 10.
        if (hasDoorVoice(o) && soundIsActive(doorVoice(o))) soundSetPosVolume(doorVoice(o), &at, o->tkStrength * 33.33f);
        else keepDoorVoice(o, soundPlayVolAt(SOUND_DOOR_LOOP, 0.0f, &at));
        f32 push = 0.0f;
        if (p && playerIsFirstPerson(p)) push = p->lookOffset[0];
        else if (p) push = ctrlAxis(static_cast<i32>(p->controller), 3);
        pushDoor(d, push * o->tkStrength);
    }
    psiTkPostNoise(o, 1);
}

void psiTkGrabSwitch(PropRecord* o) {
    SwitchRecord* s = switchOf(o);
    installDecay(o, psiTkDecaySwitch);
    if (s && o->tkStrength >= SWITCH_USE_AT) {
        // SWITCH_POWER_HELD limits a grip to one use; psiTkDecaySwitch clears it when the strength
        // has run out. A switch with SWITCH_POWER_RESETS is not latched but loses its strength,
        // which must climb to 0.024 again before the next use.
        if (propGetCallback(o, PROP_CALLBACK_USE) && !(s->flags & (SWITCH_DISABLED | SWITCH_POWER_HELD))) {
            s->flags |= SWITCH_BY_POWER;
            propCallSlot(o, PROP_CALLBACK_USE, 0);
        }
        if (s->flags & SWITCH_POWER_RESETS) o->tkStrength = 0.0f;
        else s->flags |= SWITCH_POWER_HELD;
    }
}

// ---- Decays -----------------------------------------------------------------------------------

void psiTkWobbleProp(PropRecord* o, i32) {
    // Taken before the loss: the tilt, the lift and the cupboard's swing below all use this
    // frame's starting strength.
    const f32 s = o->tkStrength;
    if (!decay(o, ticksF() * s * 0.05f)) {
        endDecay(o);
        return;
    }
    // Dividing by the full width makes wide objects rock less: at strength 1 and a half extent of
    // 2 the tilt stays within 0.25 radians. The minimum of 1 keeps thin objects from huge angles.
    const f32 a = std::max(2.0f * o->halfExtents[0], 1.0f), b = std::max(2.0f * o->halfExtents[2], 1.0f);
    // The tilt about x, then about z, written out as their product.
    const f32 ax = s * tableSin(0.2f * clockF()) / a, az = s * sineTableCos(0.33f * clockF()) / b;
    const f32 cx = std::cos(ax), sx = std::sin(ax), cz = std::cos(az), sz = std::sin(az);
    // The corner's height after the tilt.
    const f32 lift = std::fabs(o->halfExtents[0] * sz - o->halfExtents[2] * sx * cz);
    if (ModelInstance* in = o->model.get(); in && in->boneMatrices) {
        Matrix4 r;
        mtxIdentity(&r);
        r.m[0] = cz, r.m[1] = sz;
        r.m[4] = -cx * sz, r.m[5] = cx * cz, r.m[6] = sx;
        r.m[8] = sx * sz, r.m[9] = -sx * cz, r.m[10] = cx;
        // The rise makes up for the drop of the corner measured above, so that it does not sink
        // below its resting height.
        mtxAddTranslation(&r, 0.0f, lift, 0.0f);
        Matrix4* m = reinterpret_cast<Matrix4*>(in->boneMatrices.get());
        for (i32 k = 0, n = in->model ? in->model->skin : 0; k < n; ++k) mtxPreMul(&m[k], &r);
    }
    const bool wasFalling = o->tkLift < o->tkLiftLast;
    // Falling last frame and rising now means the object has just touched down. The value passed
    // grows with the rise, 0.005 giving 0.35, up to 0.65.
    if (wasFalling && lift > o->tkLift) propPlayImpactSound(o, std::min((lift - o->tkLift) * 70.0f, 0.65f), 0.65f);
    o->tkLiftLast = o->tkLift;
    o->tkLift = lift;
    if (o->type == PROP_TYPE_CUPBOARD) {
        if (CupboardRecord* c = cupboardOf(o)) {
            c->flags |= CUPBOARD_MOVING;
            c->state = CUPBOARD_CLOSING;
            c->angle = std::clamp(c->angle + tableSin(0.2f * clockF()) * s, -DOOR_HELD_LIMIT, 0.0f);
            if (!propGetCallback(o, PROP_CALLBACK_EARLY_UPDATE)) propSetCallback(o, PROP_CALLBACK_EARLY_UPDATE, cupboardUpdate);
        }
    }
}

void psiTkDecayBody(PropRecord* o, i32) {
    // Nine tenths go at each call, whatever the tick count, so a body is let go within a few calls
    // of its last grip.
    if (!decay(o, o->tkStrength * 0.9f)) {
        psiTkFreeJoint();
        endDecay(o);
        return;
    }
    if (!o->motion) return;  // a stopped body has nothing to hold
    const PlayerRecord* p = playerGetPrimary();
    if (!p || !playerHoldsGun(p)) psiTkHoldProp(o);
}

void psiTkDecayDoor(PropRecord* o, i32) {
    DoorRecord* d = doorOf(o);
    if (!decay(o, ticksF() * o->tkStrength * 0.05f)) {
        if (hasDoorVoice(o)) soundStop(doorVoice(o));
        keepDoorVoice(o, -1);
        endDecay(o);
        return;
    }
    // Tested only after the end branch, so that an object without a door record still has its
    // voice stopped and its slot cleared.
    if (!d) return;
    if (hasDoorVoice(o)) {
        const Vector3 at = posOf(o);
        soundSetPosVolume(doorVoice(o), &at, std::trunc(o->tkStrength));
    }
    // The sine changes sign, so the door sways to and fro with ever weaker pushes.
    if (!(d->flags & DOOR_LOCKED)) pushDoor(d, tableSin(0.2f * clockF()) * o->tkStrength);
}

void psiTkDecayPickup(PropRecord* o, i32) {
    if (decay(o, ticksF() * o->tkStrength * 0.06f)) {
        const PlayerRecord* p = playerGetPrimary();
        if (p && pickupCheckTouch(o) < 0 && o->tkStrength > 0.001f) psiTkMovePropTo(o, &p->eye, 1, 0.6f);
        return;
    }
    const Vector3* v = o->motion ? motionGetVelocity(o->motion) : nullptr;
    // With the strength gone the callback stays until the body is slow, below about 0.22 units of
    // speed; only then is the pickup put to rest.
    if (v && v->x * v->x + v->y * v->y + v->z * v->z >= 0.05f) return;
    if (o->motion) motionSleep(o->motion);
    if (PickupRecord* pk = pickupOf(o)) {
        pk->pad = padFindNearest(o->position, 0.0f);
        pk->state = PICKUP_RESTING;
    }
    o->tkStrength = 0.0f;
    endDecay(o);
    propSetCallback(o, PROP_CALLBACK_EARLY_UPDATE, pickupUpdate);
    propStopMotion(o);
}

void psiTkDecayWatcher(PropRecord* o, i32) {
    void* w = o->ext.get();
    // At one tick the minimum loss of 0.001 takes over below a strength of 0.5.
    if (!decay(o, ticksF() * o->tkStrength * 0.002f)) {
        if (propWatcherGetState(w) == WATCHER_SHAKEN) propWatcherSetState(w, WATCHER_SETTLING, 1);
        endDecay(o);
        return;
    }
    const f32 s = o->tkStrength;
    const f32 lastPitch = o->pitch;
    o->yaw += tableSin(0.6f * clockF()) * s * RAD_TO_DEG;
    o->pitch += tableSin(0.7f * clockF()) * s * RAD_TO_DEG;
    // For a watcher the two lift fields hold the last two pitches, not heights: the sound marks
    // the frame in which the pitch turns from falling to rising.
    const bool wasFalling = o->tkLift < o->tkLiftLast;
    if (wasFalling && o->pitch > lastPitch) {
        const Vector3 at = posOf(o);
        soundPlayVolAt((randNext() & 1) ? SOUND_WATCHER_A : SOUND_WATCHER_B, o->pitch - lastPitch, &at);
    }
    o->tkLiftLast = lastPitch;
    o->tkLift = o->pitch;
}

void psiTkDecaySwitch(PropRecord* o, i32) {
    if (decay(o, ticksF() * o->tkStrength * 0.06f)) {
        o->frameFlags |= PROP_FRAME_POWER_HELD;
        return;
    }
    if (SwitchRecord* s = switchOf(o)) s->flags &= ~SWITCH_POWER_HELD;
    endDecay(o);
}
