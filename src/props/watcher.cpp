/*
 * Runs the turning cameras: a fixed pool of records, one per watcher object, holding its state,
 * head angles and limits. createHandler fills a record from the placement row and aims the head.
 * On later ticks lateTick picks the wanted angles for the state, holds them within the limits,
 * moves the head towards them and poses the bones, unless matrixHandler has already posed them
 * this frame. State changes go through propWatcherSetState, which can also post an event from the
 * object. propType512Make has to run before a watcher is created, since propWatcherCreate names
 * only the type.
 */
#include "props/watcher.h"

#include "platform/win32_log.h"
#include "core/time.h"
#include "enemy/event.h"
#include "core/maths.h"
#include "model/ob.h"
#include "model/obinstance.h"
#include "model/obspace.h"
#include "props/prop.h"
#include "props/propmodel.h"
#include "world/pad.h"

#include <cmath>
#include <cstring>

namespace {

constexpr f32 RAD_TO_DEG = 57.29578f;
constexpr f32 HEAD_RATE = 0.1f;        // of the gap a tick, and the most the speed changes a tick
constexpr f32 SWEEP_STEP = 5.0f;
constexpr f32 ALARM_DELAY = 0.5f;
constexpr f32 WATCHER_HEALTH = 1.3f;
constexpr u32 PROP_FLAG_TAKES_DAMAGE = 0x10, PROP_FLAG_WATCHER_GAINS = 0x4000, PROP_FLAG_WATCHER_LOSES = 0x8000;
constexpr u32 FRAME_PARTS_CHANGED = 0x80;
constexpr u32 FRAME_POSE_BUILT = 0x8;  // the model-matrix handler has posed the head this frame
constexpr u32 PART_LIGHT_A = 8, PART_LIGHT_B = 16;
constexpr u32 PART_POSE_ONLY = 0x100;  // with WATCHER_POSE_PART: shown until the first pose
constexpr i32 BONE_HEAD_FIRST = 2, BONE_HEAD_LAST = 6;  // bones 0 and 1 carry the base

// Slots are handed out in creation order and come back only all together, in propWatcherRestart,
// so a broken watcher still holds its slot.
WatcherRecord s_pool[WATCHER_POOL];
i32 s_count;

// Records the level does not hold (a terminal screen's camera made by its own code) keep only
// their state number, here.
struct Loose {
    void* record;
    i32 state;
};
// An entry is claimed by the first propWatcherSetState on an outside record and kept until the
// restart. With all 16 taken, a further record's state is dropped and reads back as 0.
Loose s_loose[16];

// Only the first s_count slots count as records. After a restart the old extension pointers
// therefore fail here until their slots are handed out again.
bool inPool(const void* w) {
    const auto* p = static_cast<const WatcherRecord*>(w);
    return p >= s_pool && p < s_pool + s_count;
}

Loose* looseOf(void* record, bool make) {
    // A null record marks a free entry, so null itself can't be a key.
    if (!record) return nullptr;
    for (Loose& k : s_loose)
        if (k.record == record) return &k;
    if (!make) return nullptr;
    for (Loose& k : s_loose)
        if (!k.record) return &(k = {record, 0});
    return nullptr;
}

// The event each state posts when set with notify: kind, radius, seconds (none for 2).
struct StateEvent {
    u32 kind;
    f32 radius, seconds;
};
// Indexed by state number, so the order must follow WATCHER_OFF to WATCHER_STEERED. A kind of 0
// means the state posts nothing.
constexpr StateEvent STATE_EVENTS[5] = {
    {0x4000, 8.0f, 3.0f}, {0x1000000, 14.0f, 3.0f}, {0, 0.0f, 0.0f}, {0x400000, 8.0f, 2.0f}, {0x400000, 8.0f, 2.0f}};

// The argument block's first word points to the placement row, so it takes one more dereference to
// reach the values.
const f32* rowWords(const void* args) {
    return args ? *static_cast<const f32* const*>(args) : nullptr;
}

// The head's pivot in the model's frame: the first point of the model's first part.
bool pivotOf(const PropRecord* prop, Vector3* out) {
    const ModelInstance* inst = prop ? prop->model.get() : nullptr;
    const ModelHeader* h = inst ? inst->model.get() : nullptr;
    if (!h || h->partCount < 1) return false;
    const ModelPart* part = obPart(h, 0);
    if (part->pointCount < 1 || !part->points) return false;
    const f32* p = part->points.get()[0].pos;
    *out = {p[0], p[1], p[2]};
    return true;
}

// The head's turn in the model's frame: its pitch and yaw about the pivot.
bool headTurn(const PropRecord* p, const WatcherRecord* w, Matrix4* out) {
    Vector3 pivot;
    if (!pivotOf(p, &pivot)) return false;
    mtxRotationEuler(out, w->pitch * MATHS_DEG_TO_RAD, w->yaw * MATHS_DEG_TO_RAD, 0.0f);
    // The translation is the pivot minus its rotated self, which keeps the pivot in place. With a
    // half turn of yaw and a pivot at (1, 0, 0), the rotated point is (-1, 0, 0), the translation
    // becomes (2, 0, 0) and the pivot lands back on (1, 0, 0).
    const Vector3 turned = obVectorOut(out, pivot);
    out->m[12] = pivot.x - turned.x;
    out->m[13] = pivot.y - turned.y;
    out->m[14] = pivot.z - turned.z;
    return true;
}

// The base's bones at rest and the head's turned by its angles (a model without a pivot keeps
// them all at rest).
void buildPose(PropRecord* p, const WatcherRecord* w) {
    ModelInstance* in = p->model.get();
    const ModelHeader* h = in ? in->model.get() : nullptr;
    Matrix4* bones = in ? reinterpret_cast<Matrix4*>(in->boneMatrices.get()) : nullptr;
    if (!h || !bones || h->skin <= 0 || (p->flags & PROP_FLAG_POSE_FROZEN)) return;
    // Bones above BONE_HEAD_LAST are left alone: a skin of 9 gives n = 7, so bones 7 and 8 are not
    // written. A skin of 4 gives n = 4 and turns bones 2 and 3.
    const i32 n = h->skin < BONE_HEAD_LAST + 1 ? h->skin : BONE_HEAD_LAST + 1;
    // All n bones are set to rest first, so the early return below leaves a complete pose.
    mtxIdentityArray(bones, n);
    Matrix4 turn;
    if (!headTurn(p, w, &turn)) return;
    for (i32 b = BONE_HEAD_FIRST; b < n; ++b) bones[b] = turn;
}

// Runs on every visible update of a watcher that isn't active. Clearing blinkTicks makes the light
// wait a full 60 ticks once the watcher is active again.
void lightsOff(WatcherRecord* w, PropRecord* p) {
    if (ModelInstance* inst = p->model.get()) inst->partMask &= ~(PART_LIGHT_A | PART_LIGHT_B);
    p->frameFlags |= FRAME_PARTS_CHANGED;
    w->blinkTicks = 0;
    w->seenTicks = 0;
    w->target = nullptr;
}

// One tick of a head angle towards its target: the speed follows a tenth of the gap, changing
// by at most 0.1 a tick and never above 0.1 in the direction it is not already turning.
void stepAngle(f32* angle, f32* speed, f32 target) {
    // Speeding up is gradual but slowing down is not. From rest with a gap of 10 the wish is 1.0,
    // yet the speed goes 0.1, 0.2, 0.3 on successive ticks. At speed 1.0 with a gap of 2 the wish
    // of 0.2 lies inside the range and is taken at once, which keeps the head from running past
    // its target.
    const f32 want = HEAD_RATE * (target - *angle);
    f32 lo, hi;
    if (*speed <= 0.0f) lo = *speed - HEAD_RATE, hi = HEAD_RATE;
    else lo = -HEAD_RATE, hi = *speed + HEAD_RATE;
    *speed = want < lo ? lo : (want > hi ? hi : want);
    *angle += *speed;
}

// Expects the block {row, alarm link, saved state or null}. With no row or a full pool it returns
// without giving the object a record. The saved state is applied last, over the values set from
// the row.
u32 createHandler(PropRecord* p, uptr arg) {
    const void* args = reinterpret_cast<const void*>(arg);
    const f32* row = rowWords(args);
    if (!row || s_count >= WATCHER_POOL) {
        if (row) logPrintf("propWatcherCreate: the %d watcher records are all in use\n", WATCHER_POOL);
        return 0;
    }
    // The count must go up before propWatcherStartState is called below: propWatcherSetState
    // checks inPool, and an uncounted slot would have its state put in s_loose instead of the
    // record.
    WatcherRecord* w = &s_pool[s_count++];
    std::memset(w, 0, sizeof *w);
    // The row mixes floats and integers, so it is read through two pointers with the same word
    // numbering.
    const u32* words = reinterpret_cast<const u32*>(row);
    p->typeRange = 0.75f;
    p->rotationMode = 2;
    p->flags = (p->flags & ~PROP_FLAG_WATCHER_LOSES) | PROP_FLAG_WATCHER_GAINS | PROP_FLAG_TAKES_DAMAGE;
    p->ext = w;
    w->prop = p;
    w->id = words[0];
    w->watchFlags = words[3];
    w->rangeMin = row[9];
    w->rangeMax = row[10];
    w->pitchMin = row[11];
    w->pitchMax = row[12];
    w->yawMin = row[13];
    w->yawMax = row[14];
    w->sweepSpeed = row[15];
    w->conePitch = row[16];
    w->coneYaw = row[17];
    w->spottedFn = words[18];
    w->rateFn = words[19];
    w->alarmDelay = ALARM_DELAY;
    w->alarmLink = -1;
    const void* const* block = static_cast<const void* const*>(args);
    // The second word of the block is a plain integer carried in a pointer-sized slot, not an
    // address.
    if (w->watchFlags & WATCHER_LOOK_POINT) w->alarmLink = static_cast<i32>(reinterpret_cast<uptr>(block[1]));
    const i32* saved = static_cast<const i32*>(block[2]);
    // A saved watcher ignores WATCHER_STARTS_OFF and begins active. propWatcherRestore then
    // changes it only for a saved off or broken state, so one saved as disabled or steered comes
    // back active.
    if (!saved) propWatcherStartState(w);
    else w->state = WATCHER_ACTIVE;
    w->lookRoom = p->room;
    Vector3 pivot;
    // Without a pivot there is no point to aim from, so the watcher is off and its home angles
    // stay 0.
    if (!pivotOf(p, &pivot)) {
        w->state = WATCHER_OFF;
    } else {
        f32 eye[3];
        propWatcherEye(p, eye);
        // Row words 6 to 8 are the aim point, and d runs from it to the eye. Pitch is therefore
        // positive when the camera looks down: an eye 3 above and 4 across from the aim gives 3/5
        // and about 36.9 degrees.
        const f32 d[3] = {eye[0] - row[6], eye[1] - row[7], eye[2] - row[8]};
        const f32 len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        // An aim point lying exactly on the eye would divide by zero, so it counts as level.
        const f32 s = len > 0.0f ? d[1] / len : 0.0f;
        w->homePitch = w->pitch = std::asin(s < -1.0f ? -1.0f : (s > 1.0f ? 1.0f : s)) * RAD_TO_DEG;
        const f32 h2 = d[0] * d[0] + d[2] * d[2];
        // With the aim straight above or below the eye there is no horizontal direction, and d[2]
        // is used as it is to avoid dividing by nearly 0. The clamp keeps rounding from pushing
        // the value outside what acos accepts.
        f32 c = h2 <= 1e-7f ? d[2] : d[2] / std::sqrt(h2);
        c = c < -1.0f ? -1.0f : (c > 1.0f ? 1.0f : c);
        // acos gives only 0 to 180, so the sign of d[0] picks the side. For an object at yaw 0, an
        // aim towards +z gives 180 - 180 = 0, towards +x 180 - 90 = 90 and towards -x 90 - 180 =
        // -90.
        const f32 a = std::acos(c) * RAD_TO_DEG;
        // The turn from the object's facing to the aim point, brought into (-180, 180]: with
        // the object's own yaw taken off it can lie a whole turn out, which the yaw limits
        // would then hold at one of them instead of the aim.
        f32 yaw = std::fmod(d[0] <= 0.0f ? 180.0f - (a + p->yaw) : a - (p->yaw + 180.0f), 360.0f);
        // For an object at yaw 300 with its aim towards +x the line above gives 180 - 390 = -210,
        // which becomes 150 here.
        if (yaw > 180.0f) yaw -= 360.0f;
        else if (yaw <= -180.0f) yaw += 360.0f;
        w->homeYaw = w->yaw = yaw;
    }
    // These are the two part bits that propWatcherBreak later swaps for bit 4.
    if (ModelInstance* inst = p->model.get()) inst->partMask = 3;
    p->frameFlags |= FRAME_PARTS_CHANGED;
    p->health = p->maxHealth = WATCHER_HEALTH;
    p->typeScale = 0.5f;
    if (saved) {
        // The save holds the state in word 0 and the health in word 1. Health is set first because
        // restoring a broken watcher puts it back to 0.
        p->health = *reinterpret_cast<const f32*>(saved + 1);
        propWatcherRestore(p, saved[0]);
    }
    return 0;
}

u32 lateTick(PropRecord* p, uptr) {
    WatcherRecord* w = propWatcherOf(p);
    if (!w) return 0;
    // Counted before the visibility test, so the timer runs on while the object isn't visible.
    // Sixty ticks make a second: 30 ticks add 0.5.
    if (w->timerOn) w->timerSeconds += gameTicksF / 60.0f;
    if (!(p->flags & PROP_FLAG_VISIBLE)) return 0;
    // A state that sets no other wish keeps the current angles. The gap is then 0 and stepAngle
    // stops the head at once.
    f32 wantPitch = w->pitch, wantYaw = w->yaw;
    switch (w->state) {
    case WATCHER_OFF:
    case WATCHER_BROKEN:
        lightsOff(w, p);
        // The head sinks to its resting pitch at the normal rate, while its yaw stays where it
        // was.
        wantPitch = w->pitchMax;
        break;
    case WATCHER_DISABLED:
    case WATCHER_STEERED: lightsOff(w, p); break;
    case WATCHER_ACTIVE:
        // The sweep (sight, rating and tracking are not part of this record's update yet).
        w->blinkTicks += gameTicks;
        // Subtracting 60 instead of clearing keeps the remainder, so the blink doesn't drift: 58
        // ticks plus 4 toggles the light and leaves 2.
        if (w->blinkTicks >= 60) {
            w->blinkTicks -= 60;
            if (ModelInstance* inst = p->model.get()) inst->partMask ^= PART_LIGHT_B;
            p->frameFlags |= FRAME_PARTS_CHANGED;
        }
        wantPitch = w->homePitch;
        // The target is set afresh ahead of the head on each update. With sweepSpeed 1 and one
        // tick per update it stays 5 degrees ahead, and stepAngle's tenth of the gap settles at
        // 0.5 degrees a tick. A sweepSpeed of about 0 sends the head back to homeYaw instead.
        wantYaw = std::fabs(w->sweepSpeed) < 1e-6f ? w->homeYaw : w->yaw + gameTicksF * w->sweepSpeed * SWEEP_STEP;
        break;
    default: break;
    }
    // The limits test the wanted yaw, not the head's own, so the sweep turns back early: with
    // yawMax 45 and sweepSpeed 1, a head at 41 wants 46 and reverses. Setting the sign through
    // fabs, not by negating, means several updates past the same limit can't flip it back and
    // forth.
    if (wantYaw < w->yawMin) {
        wantYaw = w->yawMin;
        w->sweepSpeed = std::fabs(w->sweepSpeed);
    } else if (wantYaw > w->yawMax) {
        wantYaw = w->yawMax;
        w->sweepSpeed = -std::fabs(w->sweepSpeed);
    }
    wantPitch = wantPitch < w->pitchMin ? w->pitchMin : (wantPitch > w->pitchMax ? w->pitchMax : wantPitch);
    if (w->state == WATCHER_STEERED &&
        (std::fabs(wantPitch - w->pitch) >= 0.01f || std::fabs(wantYaw - w->yaw) >= 0.01f)) {
        eventReleaseAllFrom(p);
        eventPostFromObject(EVENT_NONE, p, padFindNearest(p->position, 0.0f), 0x20000000, 8.0f, 2.0f);
    }
    // Stepping once per tick ties the motion to game time and not to the frame rate. With no ticks
    // passed the head stays still.
    for (i32 t = 0; t < gameTicks; ++t) {
        stepAngle(&w->pitch, &w->pitchSpeed, wantPitch);
        stepAngle(&w->yaw, &w->yawSpeed, wantYaw);
    }
    // Looked through from a console, the head is posed again after its turn, so that the view
    // from its lens and the head drawn agree this frame.
    if (!(p->frameFlags & FRAME_POSE_BUILT) || w->timerOn) buildPose(p, w);
    return 0;
}

u32 matrixHandler(PropRecord* p, uptr) {
    WatcherRecord* w = propWatcherOf(p);
    if (!w) return 0;
    if (w->watchFlags & WATCHER_POSE_PART) {
        // Once a pose is built, the part shown in its place until then is hidden.
        if (ModelInstance* inst = p->model.get()) inst->partMask &= ~PART_POSE_ONLY;
        p->frameFlags |= FRAME_PARTS_CHANGED;
    }
    buildPose(p, w);
    p->flags |= PROP_FLAG_POSED;
    // Tells lateTick that the bones are done for this frame, so it poses them again only while
    // timerOn is set.
    p->frameFlags |= FRAME_POSE_BUILT;
    return 1;
}

}  // namespace

void propType512Make() {
    propRegisterHandler(PROP_TYPE_WATCHER, PROP_SLOT_CREATE, createHandler);
    propRegisterHandler(PROP_TYPE_WATCHER, PROP_SLOT_MATRIX, matrixHandler);
    propRegisterHandler(PROP_TYPE_WATCHER, PROP_SLOT_LATE_TICK, lateTick);
}

void propWatcherReset() { propWatcherRestart(); }

// Only the records are cleared; the objects are not touched. With the count at 0, propWatcherOf
// returns null for any that still point into the pool.
void propWatcherRestart() {
    std::memset(s_pool, 0, sizeof s_pool);
    s_count = 0;
    for (Loose& k : s_loose) k = {nullptr, 0};
}

// The row's definition (word 2) is preloaded, so that its model, and the head's pivot in it, is
// there when the watcher is made.
void propWatcherPreload(const void* row) {
    if (row) propPreloadDef(static_cast<i32>(static_cast<const u32*>(row)[2]));
}

PropRecord* propWatcherCreate(const void* args, const f32* position, f32 yaw, u32 fixedHandle) {
    const f32* row = rowWords(args);
    if (!row) return nullptr;
    const f32 angles[3] = {0.0f, yaw, 0.0f};
    const i32 def = static_cast<i32>(reinterpret_cast<const u32*>(row)[2]);
    return propCreateOfType(PROP_TYPE_WATCHER, def, position, angles, args, 0, fixedHandle);
}

WatcherRecord* propWatcherOf(const PropRecord* prop) {
    // The type is checked first because ext is a general slot, and another type's extension must
    // not be read as a watcher record.
    if (!prop || prop->type != PROP_TYPE_WATCHER) return nullptr;
    void* w = prop->ext.get();
    return inPool(w) ? static_cast<WatcherRecord*>(w) : nullptr;
}

i32 propWatcherCount() { return s_count; }
WatcherRecord* propWatcherGetByIndex(i32 i) { return i >= 0 && i < s_count ? &s_pool[i] : nullptr; }

PropRecord* propWatcherFindById(u32 id) {
    // The scan follows creation order, so of several watchers with the same id the first made is
    // returned. Records without an object are passed over.
    for (i32 i = 0; i < s_count; ++i)
        if (s_pool[i].id == id && s_pool[i].prop) return s_pool[i].prop.get();
    return nullptr;
}

PropRecord* propWatcherHeldBy(const PropRecord* chrProp) {
    // The null test matters: a null character would otherwise match the first watcher that nobody
    // holds.
    for (i32 i = 0; chrProp && i < s_count; ++i)
        if (s_pool[i].holder.get() == chrProp) return s_pool[i].prop.get();
    return nullptr;
}

i32 propWatcherGetState(void* watcher) {
    if (inPool(watcher)) return static_cast<WatcherRecord*>(watcher)->state;
    const Loose* k = looseOf(watcher, false);
    return k ? k->state : 0;
}

void propWatcherSetState(void* watcher, i32 state, u32 notify) {
    if (!inPool(watcher)) {
        // Records outside the pool have no known object to post from, so notify has no effect on
        // them.
        if (Loose* k = looseOf(watcher, true)) k->state = state;
        return;
    }
    WatcherRecord* w = static_cast<WatcherRecord*>(watcher);
    w->state = state;
    PropRecord* p = w->prop.get();
    // The state is stored whatever its value, but only 0 to 4 may index STATE_EVENTS.
    if (!notify || !p || state < 0 || state > WATCHER_STEERED || !STATE_EVENTS[state].kind) return;
    // Earlier events from this object are released first, so the new state's event replaces them.
    eventReleaseAllFrom(p);
    const StateEvent& e = STATE_EVENTS[state];
    eventPostFromObject(EVENT_NONE, p, padFindNearest(p->position, 0.0f), e.kind, e.radius, e.seconds);
}

u32 propWatcherIsOn(void* watcher) {
    const i32 s = propWatcherGetState(watcher);
    return s == WATCHER_ACTIVE || s == WATCHER_STEERED ? 1 : 0;
}

u32 propWatcherIsAlerted(void* watcher) {
    const i32 s = propWatcherGetState(watcher);
    return s == WATCHER_BROKEN || s == WATCHER_DISABLED ? 1 : 0;
}

bool propWatcherIsOff(const PropRecord* prop) {
    const WatcherRecord* w = propWatcherOf(prop);
    return w && w->state == WATCHER_OFF;
}

bool propWatcherIsDisabled(const PropRecord* prop) {
    const WatcherRecord* w = propWatcherOf(prop);
    return w && (w->state == WATCHER_BROKEN || w->state == WATCHER_DISABLED);
}

void propWatcherSwitchOff(PropRecord* watcher, i32 force) {
    WatcherRecord* w = propWatcherOf(watcher);
    if (!w) return;
    // A forced switch-off is silent, puts the head at rest at once and applies even to a broken
    // watcher. Otherwise a broken one stays broken, an event is posted and lateTick lowers the
    // head gradually.
    if (force) {
        propWatcherSetState(w, WATCHER_OFF, 0);
        w->pitch = w->pitchMax;
    } else if (w->state != WATCHER_BROKEN) {
        propWatcherSetState(w, WATCHER_OFF, 1);
    }
}

void propWatcherSwitchOn(PropRecord* watcher, i32) {
    WatcherRecord* w = propWatcherOf(watcher);
    // A broken watcher can't be switched on again. Switching on posts no event.
    if (w && w->state != WATCHER_BROKEN) propWatcherSetState(w, WATCHER_ACTIVE, 0);
}

void propWatcherStartState(WatcherRecord* w) {
    if (w) propWatcherSetState(w, (w->watchFlags & WATCHER_STARTS_OFF) ? WATCHER_OFF : WATCHER_ACTIVE, 0);
}

void propWatcherBreak(PropRecord* prop, i32 silent) {
    WatcherRecord* w = propWatcherOf(prop);
    if (!w) return;
    if (ModelInstance* inst = prop->model.get())
        inst->partMask = (inst->partMask | 4u) & ~(1u | 2u | PART_LIGHT_A | PART_LIGHT_B);
    prop->frameFlags |= FRAME_PARTS_CHANGED;
    propWatcherSetState(w, WATCHER_BROKEN, silent ? 0 : 1);
    prop->health = 0.0f;
    // The silent form serves propWatcherRestore: the break is already past, so the head starts at
    // rest instead of sinking there.
    if (silent) w->pitch = w->pitchMax;
    prop->damageHandler = nullptr;
}

void propWatcherRestore(PropRecord* prop, i32 savedState) {
    if (savedState == WATCHER_OFF) propWatcherSwitchOff(prop, 1);
    else if (savedState == WATCHER_BROKEN) propWatcherBreak(prop, 1);
}

PropRecord* propWatcherObject(void* watcher) {
    return inPool(watcher) ? static_cast<WatcherRecord*>(watcher)->prop.get() : nullptr;
}

void propWatcherEye(const PropRecord* prop, f32 out[3]) {
    if (!prop) return;
    Vector3 pivot = {0.0f, 0.0f, 0.0f};
    // Without a pivot the point stays at the model's origin, and the result is the object's own
    // position. The head's angles don't matter here, since the pivot is the point they turn about;
    // createHandler relies on this and calls it before they are known.
    pivotOf(prop, &pivot);
    Matrix4 m;
    propBuildMatrix(&m, prop, 0, 0);
    const Vector3 v = obPointOut(&m, pivot);
    out[0] = v.x + prop->position[0];
    out[1] = v.y + prop->position[1];
    out[2] = v.z + prop->position[2];
}

bool propWatcherLookPoint(const PropRecord* prop, f32 out[3]) {
    const WatcherRecord* w = propWatcherOf(prop);
    Vector3 pivot;
    if (!w || !(w->watchFlags & WATCHER_LOOK_POINT) || !pivotOf(prop, &pivot)) return false;
    const ModelPart* part = obPart(prop->model->model.get(), 0);
    // The lens is the part's second point, which pivotOf doesn't check for.
    if (part->pointCount < 2) return false;
    const f32* lens = part->points.get()[1].pos;
    // The lens as the posed head carries it: about the pivot by the head's angles, then
    // through the object's angles, from the eye.
    Matrix4 head, object;
    mtxRotationEuler(&head, w->pitch * MATHS_DEG_TO_RAD, w->yaw * MATHS_DEG_TO_RAD, 0.0f);
    propBuildMatrix(&object, prop, 0, 0);
    // The head's turn is applied before the object's, because the head angles are relative to the
    // object. Only the offset from the pivot is turned, as the eye added below already holds the
    // pivot's place in the world.
    const Vector3 v = obVectorOut(&object, obVectorOut(&head, {lens[0] - pivot.x, lens[1] - pivot.y, lens[2] - pivot.z}));
    f32 eye[3];
    propWatcherEye(prop, eye);
    out[0] = eye[0] + v.x;
    out[1] = eye[1] + v.y;
    out[2] = eye[2] + v.z;
    return true;
}

bool propLensPoint(const PropRecord* prop, Vector3* out) {
    f32 p[3];
    if (!out || !propWatcherLookPoint(prop, p)) return false;
    *out = {p[0], p[1], p[2]};
    return true;
}

void propLensAngles(const PropRecord* prop, f32* pitch, f32* yaw) {
    const WatcherRecord* w = propWatcherOf(prop);
    *pitch = w ? w->pitch : 0.0f;
    *yaw = w ? w->yaw : 0.0f;
}
