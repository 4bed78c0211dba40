/*
 * Applies hits to props that can be damaged, set on fire or blown up. destructSetup stores a
 * prop's flags and installs the plain or the staged damage handler; both lead to one routine that
 * filters the hit, then ignites, extinguishes, starts a fuse or takes health. A second step
 * compares health with the current look, swaps the look, and sets off effects, toppling and the
 * killed callback. The per-prop state sits in an array indexed by the handle's slot, so setup must
 * come first: a fresh state has no flags. Burning and fuse are marked by installed callbacks.
 */
#include "props/destructible.h"

#include "character/damage.h"
#include "core/maths.h"
#include "core/rand.h"
#include "core/time.h"
#include "fx/fxobj.h"
#include "fx/fxprop.h"
#include "game/game.h"
#include "model/ob.h"
#include "model/obinstance.h"
#include "props/destructhooks.h"
#include "props/motion.h"
#include "props/prop.h"
#include "sound/sound.h"
#include "weapon/shot.h"
#include "weapon/shotexplode.h"
#include "weapon/shotprop.h"

#include <cstring>

namespace {

// One entry per prop slot. The stored handle tells whether an entry belongs to the prop now in
// that slot or to an earlier one.
DestructState s_states[PROP_MAX];

constexpr i32 SLOT_KILLED = PROP_CALLBACK_KILLED;
constexpr i32 SLOT_FUSE = PROP_CALLBACK_EARLY_UPDATE;
constexpr i32 SLOT_BURN = PROP_CALLBACK_AFTER_UPDATE1;
constexpr i32 EXPLOSION_KIND = 1;
constexpr i32 SOUND_EXPLOSION_FIRST = 2800;  // 2800..2805
constexpr i32 FX_PRESET_DESTROYED = 20;
constexpr i32 FX_PRESET_SPARK_A = 53;        // the first six sparks
constexpr i32 FX_PRESET_SPARK_B = 52;
constexpr i32 SPARKS = 10;
constexpr i32 DEF_NO_DESTROYED_LOOK_A = 856;
constexpr i32 DEF_NO_DESTROYED_LOOK_B = 431;

f32 rnd() { return static_cast<f32>(randNext() * (1.0 / 4294967296.0)); }
// Both ends are included: for 6 to 11, a draw of 14 gives 14 % 6 = 2 and so 8. hi must not be
// below lo, since hi = lo - 1 would divide by zero.
i32 rndCount(i32 lo, i32 hi) { return lo + static_cast<i32>(randNext() % static_cast<u32>(hi - lo + 1)); }

// Without a model no look bit is set, so the steps that ask for an intact or damaged look are
// skipped.
u32 look(const PropRecord* p) { return p->model ? p->model->partMask : 0; }
// The installed callback is itself the burning mark, which is why destructBurnTick is needed
// although its body is empty.
bool burning(const PropRecord* p) { return propGetCallback(p, SLOT_BURN) != nullptr; }
bool fuseRuns(const PropRecord* p) { return propGetCallback(p, SLOT_FUSE) != nullptr; }
bool fireType(i32 projType) { return (shotTypeFlags(projType) & SHOT_FLAG_FIRE) != 0; }

Vector3 centreOf(const PropRecord* p) {
    return {p->position[0] + p->centreOffset[0], p->position[1] + p->centreOffset[1],
            p->position[2] + p->centreOffset[2]};
}

void lookDamaged(PropRecord* p) {
    propClearObjFlags(p, DESTRUCT_LOOK_INTACT);
    propOrObjFlags(p, DESTRUCT_LOOK_DAMAGED);
}

void clearHandler(PropRecord* p) { propSetDamageHandler(p, nullptr); }

// The destruction of an intact prop by the first handler.
void destroy(PropRecord* p, const DestructState* s, i32 projType) {
    // The look changes before the effects run, so code that checks it from then on no longer finds
    // the prop intact.
    lookDamaged(p);
    if (p->def == DEF_NO_DESTROYED_LOOK_A || p->def == DEF_NO_DESTROYED_LOOK_B)
        propClearObjFlags(p, DESTRUCT_LOOK_DESTROYED);
    shotDetachFromObject(p);
    damageDestroyEffects(p);
    damageTopple(p, 1, projType);
    propWakeNeighbours(p);
    p->health = 0.0f;
    if (!(s->flags & DESTRUCT_KEEPS_HANDLER)) clearHandler(p);
    fxDecalRemoveByOwner(p);
}

void afterHit(PropRecord* p, const DestructState* s, i32 projType, bool staged) {
    // While the fuse runs, hits may still lower health, but the look and the killed callback wait
    // for destructFuseTick.
    if (fuseRuns(p)) return;
    const u32 l = look(p);
    if (!staged) {
        if (p->health <= 0.0f && (l & DESTRUCT_LOOK_INTACT)) {
            destroy(p, s, projType);
            if (propGetCallback(p, SLOT_KILLED)) propCallSlot(p, SLOT_KILLED, 0);
            return;
        }
    } else if (p->health > 0.0f && p->health < s->threshold && (l & DESTRUCT_LOOK_INTACT)) {
        lookDamaged(p);
        shotDetachFromObject(p);
        damageDestroyEffects(p);
        damageTopple(p, 0, projType);
        propWakeNeighbours(p);
    } else if (p->health <= 0.0f && (l & (DESTRUCT_LOOK_INTACT | DESTRUCT_LOOK_DAMAGED))) {
        propClearObjFlags(p, DESTRUCT_LOOK_INTACT | DESTRUCT_LOOK_DAMAGED);
        // With something stacked on top, the prop gets no look bits at all; damageTopple below may
        // then give the destroyed look to the upper prop and topple that one.
        if (p->stackedProp) propSetObjFlags(p, 0);
        else propOrObjFlags(p, DESTRUCT_LOOK_DESTROYED);
        shotDetachFromObject(p);
        damageDestroyEffects(p);
        damageTopple(p, 1, projType);
        propWakeNeighbours(p);
        p->health = 0.0f;
        clearHandler(p);
        if (propGetCallback(p, SLOT_KILLED)) propCallSlot(p, SLOT_KILLED, 0);
        return;
    }
    if ((s->flags & DESTRUCT_BREAKS) && p->health <= 0.0f) {
        p->health = 0.0f;
        propBreakIntoPieces(p, 0.01f, p->breakPieceCount, p->breakPieceSet);
    } else if (!(s->flags & DESTRUCT_KEEPS_HANDLER) && p->health <= 0.0f && !burning(p)) {
        p->health = 0.0f;
        clearHandler(p);
    }
    if (p->health <= 0.0f && propGetCallback(p, SLOT_KILLED)) propCallSlot(p, SLOT_KILLED, 0);
}

void handle(DamageRecord* rec, bool staged) {
    PropRecord* p = rec ? rec->victim.get() : nullptr;
    DestructState* s = destructState(p);
    if (!s) return;
    const bool fire = fireType(rec->projType);
    if ((s->flags & DESTRUCT_EXPLOSIONS_ONLY) && rec->projType != DAMAGE_PROJ_EXPLOSION && !fire) return;
    // Kept because damageDestroyEffects credits the prop's own explosion to this attacker.
    p->lastAttacker = rec->attacker;
    if ((s->flags & DESTRUCT_EXPLOSIVE) && rec->hitPos) {
        const Vector3 c = centreOf(p);
        // An exact comparison: it drops a hit placed at the prop's own centre, the point where
        // damageDestroyEffects sets off the prop's explosion.
        if (rec->hitPos->x == c.x && rec->hitPos->y == c.y && rec->hitPos->z == c.z) return;
    }
    // A staged prop can catch fire while it has health left, even with the damaged look; a plain
    // one only while it looks intact.
    const bool canCatch = staged ? p->health > 0.0f : (look(p) & DESTRUCT_LOOK_INTACT) != 0;
    if ((s->flags & DESTRUCT_FLAMMABLE) && fire && canCatch) {
        if (burning(p)) {
            // Only the plain handler gets in here, since a staged prop needs health above zero to
            // pass canCatch.
            if (p->health <= 0.0f) {
                lookDamaged(p);
                shotDetachFromObject(p);
            }
            return;
        }
        if (p->loopSound >= 0) soundStop(p->loopSound);
        p->flags |= DESTRUCT_PROP_ACTIVE;
        // Catching fire takes no health; the hit's amount is not used on this path.
        propSetCallback(p, SLOT_BURN, destructBurnTick);
        fxDecalRemoveByOwner(p);
        if (staged) {
            lookDamaged(p);
            p->loopSound = 0;
            shotDetachFromObject(p);
        }
    } else if (rec->projType == DAMAGE_PROJ_EXTINGUISH && burning(p)) {
        p->flags &= ~DESTRUCT_PROP_ACTIVE;
        propSetCallback(p, SLOT_BURN, nullptr);
    } else if (rec->projType == DAMAGE_PROJ_EXPLOSION && (staged || (s->flags & DESTRUCT_EXPLOSIVE))) {
        // Further explosions during the fuse neither restart it nor take health.
        if (fuseRuns(p)) return;
        s->fuse = DESTRUCT_FUSE_TICKS;
        propSetCallback(p, SLOT_FUSE, destructFuseTick);
        p->flags |= DESTRUCT_PROP_ACTIVE;
        // A prop already showing the damaged look takes a tenth: an explosion of 50 costs it 5.
        p->health -= (look(p) & DESTRUCT_LOOK_DAMAGED) ? rec->amount * 0.1f : rec->amount;
    } else {
        p->health -= rec->amount;
    }
    afterHit(p, s, rec->projType, staged);
}

}  // namespace

DestructState* destructState(PropRecord* prop) {
    if (!prop) return nullptr;
    const u32 index = prop->handle >> PROP_HANDLE_SHIFT;
    if (index >= static_cast<u32>(PROP_MAX)) return nullptr;
    DestructState* s = &s_states[index];
    // A different handle means the slot has been reused, so the old prop's flags and fuse are
    // wiped before the new one gets the entry.
    if (s->handle != prop->handle) {
        std::memset(s, 0, sizeof *s);
        s->handle = prop->handle;
    }
    return s;
}

u32 destructFlagsOf(const PropRecord* prop) {
    if (!prop) return 0;
    const u32 index = prop->handle >> PROP_HANDLE_SHIFT;
    // Unlike destructState, this leaves the entry as it is: a handle that does not match just
    // reads as no flags.
    if (index >= static_cast<u32>(PROP_MAX) || s_states[index].handle != prop->handle) return 0;
    return s_states[index].flags;
}

void destructSetup(PropRecord* prop, u32 flags, f32 threshold) {
    DestructState* s = destructState(prop);
    if (!s) return;
    s->flags = flags;
    s->threshold = threshold;
    prop->flags |= 0x10;
    propOrObjFlags(prop, DESTRUCT_LOOK_INTACT);
    // A threshold above zero adds the damaged stage in between; zero or less means the prop goes
    // straight from intact to destroyed.
    propSetDamageHandler(prop, threshold > 0.0f ? damageDestructibleStaged : damageDestructible);
}

void damageDestructible(void* record) { handle(static_cast<DamageRecord*>(record), false); }
void damageDestructibleStaged(void* record) { handle(static_cast<DamageRecord*>(record), true); }

// The fuse counts down in ticks; when it runs out the prop goes off as if shot.
void destructFuseTick(PropRecord* prop, i32) {
    DestructState* s = destructState(prop);
    if (!s) return;
    // Counts by elapsed ticks and may pass zero: from 10 at 4 ticks an update it goes 6, 2, -2 and
    // fires on the third.
    s->fuse -= gameTicks;
    if (s->fuse > 0) return;
    // Removed before the destruction, so that a hit handled meanwhile is not held back by a fuse
    // that has already run out.
    propSetCallback(prop, SLOT_FUSE, nullptr);
    prop->flags &= ~DESTRUCT_PROP_ACTIVE;
    if (look(prop) & DESTRUCT_LOOK_INTACT) {
        prop->health = 0.0f;
        destroy(prop, s, DAMAGE_PROJ_EXPLOSION);
        if (propGetCallback(prop, SLOT_KILLED)) propCallSlot(prop, SLOT_KILLED, 0);
    }
}

// A burning prop burns on until something puts it out.
void destructBurnTick(PropRecord*, i32) {}

void damageDestroyEffects(PropRecord* p) {
    const DestructState* s = destructState(p);
    if (!s) return;
    // Static, so the address handed to the sound and effect calls stays valid after the return.
    // The next call, for whichever prop, overwrites it.
    static Vector3 s_centre;
    s_centre = centreOf(p);
    const u32 f = s->flags;
    // With DESTRUCT_NO_EXPLOSION_AT_ZERO the explosion needs health above zero, so a staged prop
    // explodes on turning damaged but not on its final destruction. Callers must therefore not
    // change health between the hit and this call without thought.
    if ((f & DESTRUCT_EXPLOSIVE) && !((f & DESTRUCT_NO_EXPLOSION_AT_ZERO) && p->health <= 0.0f)) {
        shotExplode(EXPLOSION_KIND, DAMAGE_PROJ_EXPLOSION, &s_centre, nullptr, p->lastAttacker.get(), p);
        soundPlayAt(SOUND_EXPLOSION_FIRST + static_cast<i32>(randNext() % 6), &s_centre);
    }
    if (f & DESTRUCT_FX_PRESET)
        fxObjCreateType4(nullptr, FX_PRESET_DESTROYED, g_gameRunningPlayers > 1 ? 0x80000u : 0u, &s_centre, nullptr,
                         0.0f);
    // Ten sparks: the first six use one preset, the other four the second.
    if (f & DESTRUCT_SPARKS)
        for (i32 i = 0; i < SPARKS; ++i)
            fxObjCreateType4(nullptr, i < 6 ? FX_PRESET_SPARK_A : FX_PRESET_SPARK_B, 0, &s_centre, nullptr, rnd());
    struct Debris {
        u32 bit;
        i32 kind, lo, hi;
    };
    // Each row gives the flag, the debris kind and the smallest and largest number of pieces, both
    // included. A prop with several flags throws each matching kind.
    static const Debris DEBRIS[] = {
        {DESTRUCT_DEBRIS_0, 0, 6, 11},       {DESTRUCT_DEBRIS_13, 13, 10, 19},    {DESTRUCT_DEBRIS_0 << 1, 1, 8, 15},
        {DESTRUCT_DEBRIS_8, 8, 8, 15},       {DESTRUCT_DEBRIS_0 << 2, 2, 4, 7},   {DESTRUCT_DEBRIS_0 << 3, 3, 8, 15},
        {DESTRUCT_DEBRIS_0 << 4, 4, 8, 15},  {DESTRUCT_DEBRIS_0 << 5, 5, 8, 15},  {DESTRUCT_DEBRIS_9, 9, 8, 15},
        {DESTRUCT_DEBRIS_9 << 1, 10, 8, 15}, {DESTRUCT_DEBRIS_9 << 2, 11, 8, 15}, {DESTRUCT_DEBRIS_9 << 3, 12, 8, 15},
    };
    const u32 burningMark = (f & DESTRUCT_BURNING_DEBRIS) || burning(p) ? 1u : 0u;
    for (const Debris& d : DEBRIS)
        if (f & d.bit) debrisSpawn(burningMark, &s_centre, nullptr, rndCount(d.lo, d.hi), d.kind, 0);
    fxDecalRemoveByOwner(p);
}

void damageTopple(PropRecord* p, u32 fromHit, i32 projType) {
    const DestructState* s = destructState(p);
    if (!s || !(s->flags & (DESTRUCT_TOPPLES | DESTRUCT_BREAKS))) return;
    const f32 r = rnd();
    // An explosion topples at 0.05 to 0.15, other hits at 0.05 to 0.06, so those differ only
    // slightly from one another.
    const f32 speed = projType == DAMAGE_PROJ_EXPLOSION ? 0.05f + r * 0.1f : 0.05f + r * 0.01f;
    PropRecord* top = p->stackedProp.get();
    // When the lower prop is destroyed, the upper one falls in its place and takes over its floor
    // height, as its support is gone. At the damaged stage fromHit is 0 and the prop itself
    // topples.
    if (top && !(s->flags & DESTRUCT_KEEPS_HANDLER) && fromHit) {
        top->floorHeight = p->floorHeight;
        // The fallen look only when a moving body is free to carry the fall.
        if (motionHasFree()) {
            const ModelHeader* m = top->model ? top->model->model.get() : nullptr;
            propOrObjFlags(top, m && m->partCount >= 4 ? DESTRUCT_LOOK_TOP_DESTROYED : DESTRUCT_LOOK_DESTROYED);
        }
        propTopple(top, speed);
        return;
    }
    propTopple(p, speed);
}

void damageSimpleBreak(void* record) {
    DamageRecord* rec = static_cast<DamageRecord*>(record);
    PropRecord* p = rec ? rec->victim.get() : nullptr;
    if (!p) return;
    p->health -= rec->amount;
    // Nothing visible happens until health runs out: from 12, a hit of 8 leaves 4, and the next of
    // 8 breaks the prop.
    if (p->health > 0.0f) return;
    propClearObjFlags(p, DESTRUCT_LOOK_INTACT);
    propOrObjFlags(p, DESTRUCT_LOOK_DESTROYED);
    p->flags &= ~4u;
    damageDestroyEffects(p);
    propSetCallback(p, PROP_CALLBACK_USE, nullptr);
    // Without a handler later hits no longer get here, so the effects and the killed callback are
    // not repeated.
    clearHandler(p);
    p->health = 0.0f;
    fxDecalRemoveByOwner(p);
    if (propGetCallback(p, SLOT_KILLED)) propCallSlot(p, SLOT_KILLED, 0);
}

// The one float it adds to is the prop's health.
void damageAddTen(PropRecord* prop) {
    // There is no upper limit, so repeated calls can lift health above its starting value.
    if (prop) prop->health += 10.0f;
}
