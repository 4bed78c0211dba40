// Rigid-body motion: the step. One pass per elapsed tick: contacts are found, then the bodies
// are integrated in sub-steps with joints and contacts solved as forces one row at a time and
// friction as impulses; after the passes each body reports its hardest impact, writes itself
// back into its prop and is tested for rest.
#include "props/motionint.h"

#include "bg/bg.h"
#include "enemy/aihitobject.h"
#include "character/damage.h"
#include "core/ctrl.h"
#include "core/rand.h"
#include "core/scratch.h"
#include "core/time.h"
#include "enemy/event.h"
#include "model/ob.h"
#include "model/obinstance.h"
#include "player/player.h"
#include "player/playerstruck.h"
#include "props/motioncontact.h"
#include "props/prop.h"

#include <cassert>
#include <cmath>
#include <cstring>

namespace {

// Steps the awake bodies through the elapsed ticks and hands the result to their props. In each
// tick detect gathers contacts, then every sub-step lets joints and contacts add to each body's
// force and torque, while friction changes velocity and angular momentum directly, and
// motionIntegrate uses up the sum. Forces present at the start of a tick are saved and put back
// after each sub-step, so solved forces last for one sub-step only. The impact table, indexed like
// the body records, carries the hardest touch over to postStep.
constexpr f32 PASS = 1.0f / 60.0f;
constexpr f32 SUB_STEP = 1.0f / 480.0f;
constexpr f32 DAMPING = 0.001f;
constexpr f32 SPIN_MAX = 20.0f;
// Overlap becomes separating speed at this rate: a depth of 0.1 asks for 2.4.
constexpr f32 PUSH_GAIN = 24.0f;
constexpr f32 FAR = 3.4028235e38f;
constexpr f32 TINY = 1e-7f;
constexpr u32 NOISE_QUIET_KINDS = 0x40FC000;

// Contacts of the current pass, by pointer (the pool holds the records).
MotionContact* s_fallback[MOTION_CONTACT_MAX];
i32 s_lastSubSteps;
i32 s_lastContacts;

f32 clampf(f32 v, f32 lo, f32 hi) { return v < lo ? lo : v > hi ? hi : v; }

MotionRecord* otherBody(const MotionContact* c) { return c->kind == 1 ? motionOfProp(c->other) : nullptr; }

Vector3 pointVelocity(const MotionRecord* r, const Vector3& p) {
    return r->velocity + cross(r->angularVelocity, p - r->position);
}

void addGravity(MotionRecord* r) {
    // Dividing by the inverse mass multiplies by the mass, so all bodies fall alike; immovable
    // ones are skipped.
    if (!(r->flags & MOTION_NO_GRAVITY) && r->invMass > 0.0f) r->force.y -= MOTION_GRAVITY / r->invMass;
}

// Angular momentum is the state that is kept and angular velocity follows from it, so call this
// after changing momentum or orientation.
void updateAngularVelocity(MotionRecord* r) { r->angularVelocity = rot(r->invInertiaWorld, r->angularMomentum); }

}  // namespace

i32 motionAwakeCount() {
    i32 n = 0;
    for (const MotionRecord* r = g_motion.awakeHead; r; r = r->nextAwake) ++n;
    return n;
}
i32 motionLastSubSteps() { return s_lastSubSteps; }
i32 motionLastContactCount() { return s_lastContacts; }

// ---- Helpers ---------------------------------------------------------------------------------

void motionPointVelocity(u32 handle, const Vector3* point, Vector3* out) {
    if (const MotionRecord* r = motionResolve(handle)) *out = pointVelocity(r, *point);
}

void motionPointVelocityAngular(u32 handle, const Vector3* point, Vector3* out) {
    if (const MotionRecord* r = motionResolve(handle)) *out = cross(r->angularVelocity, *point - r->position);
}

namespace {
// The speed that a unit impulse along n gives the point through spin alone; rr runs from the
// body's centre to the point.
f32 angularTerm(const MotionRecord* r, const Vector3& rr, const Vector3& n) {
    return dot(cross(rot(r->invInertiaWorld, cross(rr, n)), rr), n);
}
}  // namespace

// The impulse along n that changes the point's speed by num. With inverse mass 0.5 and n through
// the centre, num 3 needs 6. A body that cannot move gives 0.
f32 motionImpulseForUnitDir(u32 handle, const Vector3* r, const Vector3* n, f32 num) {
    const MotionRecord* b = motionResolve(handle);
    if (!b) return 0.0f;
    const f32 den = b->invMass + angularTerm(b, *r, *n);
    return den > TINY ? num / den : 0.0f;
}

f32 motionImpulseForUnitDir2(u32 handleA, u32 handleB, const Vector3* rA, const Vector3* rB, const Vector3* n,
                             f32 num) {
    const MotionRecord* a = motionResolve(handleA);
    const MotionRecord* b = motionResolve(handleB);
    f32 den = 0.0f;
    if (a) den += a->invMass + angularTerm(a, *rA, *n);
    if (b) den += b->invMass + angularTerm(b, *rB, *n);
    return den > TINY ? num / den : 0.0f;
}

namespace {
void applyImpulse(MotionRecord* r, const Vector3& rr, const Vector3& j) {
    r->angularMomentum += cross(rr, j);
    r->velocity += j * r->invMass;
    updateAngularVelocity(r);
}
}  // namespace

void motionBounceStatic(u32 handle, const MotionContact* c, f32 e, f32 vn) {
    MotionRecord* r = motionResolve(handle);
    if (!r || !c || vn >= 0.0f) return;
    const Vector3 rr = c->point - r->position;
    // Reverses the approach speed and keeps the share e, capped at 0.99 so a bounce always loses
    // some speed. vn -2 with e 0.5 asks for a change of 3 and leaves at 1.
    const f32 j = motionImpulseForUnitDir(handle, &rr, &c->normal, -(1.0f + (e < 0.99f ? e : 0.99f)) * vn);
    applyImpulse(r, rr, c->normal * j);
}

void motionBounceBodies(u32 handleA, u32 handleB, const MotionContact* c, f32 e, f32 vn) {
    MotionRecord* a = motionResolve(handleA);
    MotionRecord* b = motionResolve(handleB);
    if (!a || !c || vn >= 0.0f) return;
    const Vector3 ra = c->point - a->position, rb = b ? c->point - b->position : mv(0, 0, 0);
    const f32 j =
        motionImpulseForUnitDir2(handleA, handleB, &ra, &rb, &c->normal, -(1.0f + (e < 0.99f ? e : 0.99f)) * vn);
    applyImpulse(a, ra, c->normal * j);
    if (b) applyImpulse(b, rb, c->normal * -j);
}

// ---- Contacts --------------------------------------------------------------------------------

f32 motionContactRelVel(const MotionContact* c, Vector3* outRelVel) {
    const MotionRecord* a = motionOfProp(c->body);
    Vector3 v = a ? pointVelocity(a, c->point) : mv(0, 0, 0);
    if (const MotionRecord* b = otherBody(c)) v -= pointVelocity(b, c->point);
    if (c->kind == 3) v -= motionCharacterVelocity(c->other);
    if (outRelVel) *outRelVel = v;
    return dot(v, c->normal);
}

void motionContactSolve(MotionContact* c, f32 step, f32 vn, const Vector3* relVel) {
    MotionRecord* a = motionOfProp(c->body);
    if (!a) return;
    MotionRecord* b = otherBody(c);
    const Vector3 n = c->normal;
    const Vector3 ra = c->point - a->position;
    const Vector3 rb = b ? c->point - b->position : mv(0, 0, 0);
    const Vector3 ja = cross(ra, n), jb = cross(rb, -n);
    // For kind 0 the anchor is turned with the body again each sub-step, so the depth follows its
    // movement since detection. The other kinds keep the depth found then.
    const f32 sep = c->kind == 0 ? dot(rot(a->orientation, c->anchor) + a->position - c->point, n) + c->depth
                                 : c->depth;
    // The cap limits the push-out speed to 2.4 against characters and 9.6 elsewhere, so a deep
    // overlap does not fling the body away.
    const f32 bias = (a->flags & MOTION_NO_PUSHOUT) ? 0.0f : clampf(-sep, 0.0f, c->kind == 3 ? 0.1f : 0.4f);
    f32 v = dot(n, a->velocity) + dot(ja, a->angularVelocity);
    if (b) v += dot(-n, b->velocity) + dot(jb, b->angularVelocity);
    // The larger of push-out and bounce speed wins, and approaches of 0.01 or slower do not
    // bounce. Overlap 0.02 asks for 0.48; closing at 3 with bounce 0.4 asks for 1.2, which is
    // used.
    f32 target = PUSH_GAIN * bias;
    if (-v > 0.01f && target < -v * c->bounce) target = -v * c->bounce;
    f32 den = a->invMass + dot(ja, rot(a->invInertiaWorld, ja));
    if (b) den += b->invMass + dot(jb, rot(b->invInertiaWorld, jb));
    // An immovable pair has nothing to share the push: the row is left out.
    if (den <= TINY) return;
    // The speed along the normal that the forces gathered so far would lead to, divided by the
    // step. What it lacks of target / step is the acceleration this contact must supply.
    f32 rhs = dot(n, a->force * a->invMass + a->velocity * (1.0f / step)) +
              dot(ja, rot(a->invInertiaWorld, a->torque) + a->angularVelocity * (1.0f / step));
    if (b)
        rhs += dot(-n, b->force * b->invMass + b->velocity * (1.0f / step)) +
               dot(jb, rot(b->invInertiaWorld, b->torque) + b->angularVelocity * (1.0f / step));
    if (c->kind == 3) rhs -= dot(n, motionCharacterVelocity(c->other)) / step;
    // The zero floor lets a contact push but never pull.
    f32 lambda = clampf((target / step - rhs) / den, 0.0f, FAR);
    if (std::fabs(lambda) <= TINY) return;
    a->force += n * lambda;
    a->torque += ja * lambda;
    if (b) {
        b->force -= n * lambda;
        b->torque += jb * lambda;
    }
    // Friction works in impulses, so the force is multiplied by the step. Surfaces without a body
    // count as having friction 0.5: a body with 0.3 slides at 0.4.
    const f32 impulse = lambda * step;
    if (b) motionFrictionBodies(a->handle, b->handle, c, (a->friction + b->friction) * 0.5f, vn, relVel, impulse);
    else motionFrictionStatic(a->handle, c, (0.5f + a->friction) * 0.5f, vn, relVel, impulse);
    // Kept over all sub-steps and ticks of an update. Contacts that needed no push have returned
    // by now and leave no impact.
    MotionImpact& ia = g_motion.impacts[motionIndex(a)];
    if (vn < ia.strength) {
        ia.strength = vn;
        ia.point = c->point;
        // The contact normal points at the body, the impact normal away from it.
        ia.normal = -n;
        ia.other = c->other;
    }
    if (b) {
        MotionImpact& ib = g_motion.impacts[motionIndex(b)];
        if (-vn < ib.strength) {
            ib.strength = -vn;
            ib.point = c->point;
            ib.normal = n;
            ib.other = c->body;
        }
    }
}

namespace {
// The tangent of a sliding contact and the slide speed along it.
void tangent(const Vector3& relVel, const Vector3& n, f32 vn, Vector3* t, f32* s) {
    // Removes the part along the normal. A slide too small to normalise is left at its tiny
    // length, which avoids dividing by zero; s comes out zero or positive.
    const Vector3 tv = relVel - n * vn;
    const f32 l2 = dot(tv, tv);
    *t = l2 > TINY ? tv * (1.0f / std::sqrt(l2)) : tv;
    *s = dot(*t, tv);
}
}  // namespace

void motionFrictionStatic(u32 handle, const MotionContact* c, f32 mu, f32 vn, const Vector3* relVel, f32 N) {
    MotionRecord* r = motionResolve(handle);
    if (!r || !(mu > 0.0f) || !(N > 0.0f)) return;
    const Vector3 rr = c->point - r->position;
    Vector3 t;
    f32 s;
    tangent(*relVel, c->normal, vn, &t, &s);
    f32 j = motionImpulseForUnitDir(handle, &rr, &t, -s);
    // j was chosen to stop the slide completely, and s is not negative, so only the negative side
    // needs the limit of mu times the normal impulse.
    if (j < -mu * N) j = -mu * N;
    // Fades friction out near standstill: at a slide of 0.04 only 0.4 of the impulse is applied.
    if (std::fabs(s) < 0.1f) j *= 10.0f * std::fabs(s);
    applyImpulse(r, rr, t * j);
    const Vector3 n = c->normal;
    if (std::fabs(s) < 0.05f) {
        const f32 k = dot(r->angularVelocity, n);
        if (std::fabs(k) >= 0.15f) {
            // The record holds the inverse inertia in world space, so the plain one is built here.
            // Inertia times k times mu makes the spin about the normal fall at k * mu per second,
            // with mu held to 1.
            Matrix4 wi;
            motionConjugate(&wi, r->orientation, r->inertiaBody);
            r->torque -= rot(wi, n * (k * clampf(mu, 0.0f, 1.0f)));
        } else {
            // A contact that hardly slides or twists stops all rotation, not just that about the
            // normal.
            r->angularMomentum = mv(0, 0, 0);
        }
    }
    if (r->flags & MOTION_ROLLING) {
        // The speed of the touching point due to spin. While a body rolls it points against the
        // travel, so the force slows the travel and the matching torque slows the spin.
        const Vector3 f = cross(r->angularVelocity, rr) * (8.0f * mu);
        r->force += f;
        r->torque -= cross(rr, f);
        r->torque -= n * (8.0f * mu * dot(r->angularVelocity, n));
    }
}

void motionFrictionBodies(u32 handleA, u32 handleB, const MotionContact* c, f32 mu, f32 vn, const Vector3* relVel,
                          f32 N) {
    MotionRecord* a = motionResolve(handleA);
    MotionRecord* b = motionResolve(handleB);
    if (!a || !b || !(mu > 0.0f) || !(N > 0.0f)) return;
    const Vector3 ra = c->point - a->position, rb = c->point - b->position;
    Vector3 t;
    f32 s;
    tangent(*relVel, c->normal, vn, &t, &s);
    // Same limit as for static contacts, but the impulse accounts for both bodies and goes to them
    // with opposite signs, so total momentum is kept.
    f32 j = motionImpulseForUnitDir2(handleA, handleB, &ra, &rb, &t, -s);
    if (j < -mu * N) j = -mu * N;
    applyImpulse(a, ra, t * j);
    applyImpulse(b, rb, t * -j);
}

// ---- Integration -----------------------------------------------------------------------------

void motionIntegrate(MotionRecord* r, f32 dt) {
    // Position moves with the velocity from before this step's forces, so a push shows in the
    // position one sub-step later.
    r->position += r->velocity * dt;
    r->velocity += (r->force - r->velocity * DAMPING) * (dt * r->invMass);
    // Adds half of dt times the spin times the rotation, a first-order step that lengthens the
    // quaternion; hence the normalising below.
    const Quaternion spin = {0.5f * dt * r->angularVelocity.x, 0.5f * dt * r->angularVelocity.y,
                             0.5f * dt * r->angularVelocity.z, 0.0f};
    Quaternion dq;
    quatMul(&dq, &spin, &r->rotationQ);
    r->rotationQ.x += dq.x, r->rotationQ.y += dq.y, r->rotationQ.z += dq.z, r->rotationQ.w += dq.w;
    quatNormalize(&r->rotationQ);
    quatToMtx(&r->orientation, &r->rotationQ);
    r->orientation.m[12] = r->orientation.m[13] = r->orientation.m[14] = 0.0f;
    // The new orientation has to reach the world inertia before angular velocity is derived, since
    // the same momentum means a different spin once the body has turned.
    motionRebuildWorldInertia(r);
    r->angularMomentum += r->torque * dt;
    updateAngularVelocity(r);
}

void motionExpire(u32 handle) {
    MotionRecord* r = motionResolve(handle);
    PropRecord* p = motionGetProp(handle);
    if (!r || !p) return;
    p->motion |= MOTION_EXPIRED_MARK;
    if (ModelInstance* in = p->model.get()) obInitAnim(in, 0, 0.0f);
    motionSleep(handle);
    r->sleepCounter = -2;
}

// Takes back the mark and the animation, but neither wakes the body nor moves its expiry frame.
void motionUnexpire(u32 handle) {
    MotionRecord* r = motionResolve(handle);
    PropRecord* p = motionGetProp(handle);
    if (!r || !p) return;
    p->motion &= ~MOTION_EXPIRED_MARK;
    if (ModelInstance* in = p->model.get()) obInitAnim(in, 1, 0.0f);
    r->sleepCounter = -1;
}

// ---- Noise -----------------------------------------------------------------------------------

void motionPostNoise(PropRecord* prop, i32 pad, u32 kind, f32 radius, f32 seconds) {
    MotionRecord* r = motionOfProp(prop);
    if (!r) return;
    // A body holds one noise event at a time. If the current one already has this kind its
    // lifetime is renewed, otherwise a new event is posted with the old id passed along.
    if (r->noiseEvent != -1 && (eventGetKind(static_cast<u32>(r->noiseEvent)) & kind)) {
        eventSetLifetime(static_cast<u32>(r->noiseEvent), seconds);
        return;
    }
    r->noiseEvent = static_cast<i32>(eventPostFromObject(static_cast<u32>(r->noiseEvent), prop, pad, kind, radius, seconds));
}

namespace {
bool noiseQuiet(const MotionRecord* r) {
    return r->noiseEvent != -1 && (eventGetKind(static_cast<u32>(r->noiseEvent)) & NOISE_QUIET_KINDS);
}
}  // namespace

void motionNoiseBySpeed(PropRecord* prop) {
    MotionRecord* r = motionOfProp(prop);
    if (!r || noiseQuiet(r)) return;
    const f32 v2 = dot(r->velocity, r->velocity);
    // 6.25 is a speed of 2.5 and 0.01 a speed of 0.1. A fast body that is not marked as disturbed
    // still makes the smaller noise.
    if ((r->flags & MOTION_DISTURBED) && v2 > 6.25f) motionPostNoise(prop, -1, 0x200, 9.0f, 1.0f);
    else if (v2 > 0.01f) motionPostNoise(prop, -1, 0x80, 5.0f, 1.0f);
}

// ---- The update ------------------------------------------------------------------------------

namespace {

i32 detect(MotionContact** array, i32 max) {
    motionContactPoolReset();
    MotionContactList list{};
    for (MotionRecord* r = g_motion.awakeHead; r;) {
        // Read before the body is handled, because motionExpire puts it to sleep and so takes it
        // off this list.
        MotionRecord* next = r->nextAwake;
        if (r->expiryFrame && r->expiryFrame < static_cast<i32>(gameLevelTicks)) motionExpire(r->handle);
        else motionBodyPass(r, &list);
        r = next;
    }
    motionCharacterPass(&list);
    return motionContactPost(&list, array, max);
}

// Swaps each entry with a random earlier one. Contacts are solved one after another and each sees
// the forces of those before it, so a new order per sub-step keeps the same contact from always
// having the last word.
void shuffle(MotionContact** a, i32 n) {
    for (i32 i = 1; i < n; ++i) {
        const i32 j = static_cast<i32>(randNext() % static_cast<u32>(i));
        MotionContact* t = a[i];
        a[i] = a[j];
        a[j] = t;
    }
}

void subSteps(MotionContact** contacts, i32 count, f32 step) {
    f32 t = 0.0f;
    i32 steps = 0;
    while (t < PASS) {
        shuffle(contacts, count);
        motionJointsSolve(step);
        for (i32 i = 0; i < count; ++i) {
            MotionContact* c = contacts[i];
            if (c->kind == 5) continue;
            const MotionRecord* a = motionOfProp(c->body);
            if (c->kind == 3 && a && (a->flags & MOTION_CHR_IGNORES)) continue;
            Vector3 rel;
            // Measured afresh, since friction from earlier contacts in this loop may have changed
            // the velocities.
            const f32 vn = motionContactRelVel(c, &rel);
            motionContactSolve(c, step, vn, &rel);
        }
        t += step;
        ++steps;
        for (MotionRecord* r = g_motion.awakeHead; r; r = r->nextAwake) {
            if (r->flags & MOTION_ANGULAR_DRAG) {
                const Vector3& w = r->angularVelocity;
                // Drag grows with the square of the spin on each axis and keeps its sign: -3 gives
                // -9, so the torque opposes it.
                r->torque -= mv(w.x * std::fabs(w.x), w.y * std::fabs(w.y), w.z * std::fabs(w.z)) * r->angularDrag;
            }
            motionIntegrate(r, step);
            r->force = r->savedForce;
            r->torque = r->savedTorque;
            // Saved forces hold no gravity, so it is added again for the next sub-step. After the
            // last one it is left out: motionUpdate saves the force first in the next tick, and
            // gravity in it would then count twice.
            if (t < PASS) addGravity(r);
            const f32 w2 = dot(r->angularVelocity, r->angularVelocity);
            if (w2 > SPIN_MAX * SPIN_MAX) {
                // Shortens the spin to the limit without changing its axis, and goes through the
                // setter because momentum must change too.
                const Vector3 w = r->angularVelocity * (SPIN_MAX / std::sqrt(w2));
                motionSetAngularVelocity(r->handle, &w);
                updateAngularVelocity(r);
            }
        }
    }
    // One sub-step of 1/60, or eight of 1/480 summed in single precision.
    assert(steps == (step == PASS ? 1 : 8));
    s_lastSubSteps = steps;
}

void reportImpact(MotionRecord* r, PropRecord* prop) {
    const MotionImpact& im = g_motion.impacts[motionIndex(r)];
    const f32 s = im.strength;
    if (s >= 0.0f) return;
    if (PropRecord* other = im.other) {
        const Vector3 pv = pointVelocity(r, im.point);
        if (other->ownerPlayer) playerStruckByProp(prop, s, dot(pv, -im.normal), &im.normal, &im.point);
        else if (other->type == PROP_TYPE_CHARACTER)
            aiHitByObject(other, prop, s, &im.point, &im.normal, &im.point);
    }
    const bool fixed = (r->flags & (MOTION_THROWN | MOTION_FIXED_SELF_DAMAGE)) == (MOTION_THROWN | MOTION_FIXED_SELF_DAMAGE);
    if ((r->flags & MOTION_SELF_DAMAGE) || fixed) {
        // The relative form measures the change since the update began. The normal points at what
        // was hit, so going from 8 towards it to a stop gives -8, past the threshold, and 0.8
        // damage.
        const f32 speed = (r->flags & MOTION_RELATIVE_IMPACT) ? dot(r->velocity - im.startVelocity, im.normal) : s;
        if (speed < -5.0f) {
            DamageRecord d;
            damageInit(&d);
            // The record points at them through 32-bit fields.
            static Vector3 point, normal;
            point = im.point;
            normal = im.normal;
            d.victim = prop;
            d.source = im.other;
            d.attacker = im.other;
            d.hitPos = &point;
            d.push = &normal;
            d.projType = DAMAGE_PROJ_EXPLOSION;
            // This type tells motionPropOnDamage to take health without pushing the body again.
            d.damageType = DAMAGE_TYPE_IMPACT;
            d.amount = fixed ? 50.0f : std::fabs(speed) * 0.1f;
            damageApply(&d);
        }
    }
    // Touches at 0.3 or slower come out at zero or less; one at 1.3 gives 0.11.
    propPlayImpactSound(prop, (std::fabs(s) - 0.3f) * 0.11f, 0.99f);
}

void writeBack(MotionRecord* r, PropRecord* prop) {
    prop->velocity[0] = r->velocity.x, prop->velocity[1] = r->velocity.y, prop->velocity[2] = r->velocity.z;
    if (prop->room >= 1 && prop->room <= 250) {
        // A valid room is carried along the path since the last write-back, so the prop changes
        // rooms as it crosses between them.
        const Vector3 d = r->position - r->lastRoomPos;
        prop->room = bgFindRoomAlongSegment(&r->lastRoomPos, prop->room, &d, 0);
    }
    r->lastRoomPos = r->position;
    prop->pitch = prop->yaw = prop->roll = 0.0f;
    motionSyncProp(r->handle);
    // Without a valid room the prop's box is looked up instead. This follows motionSyncProp so
    // that the box is taken from the prop after it has been synced.
    if (prop->room < 1 || prop->room > 250) {
        f32 box[6];
        for (i32 k = 0; k < 3; ++k) {
            const f32 c = prop->position[k] + prop->centreOffset[k];
            box[k] = c - prop->halfExtents[k];
            box[3 + k] = c + prop->halfExtents[k];
        }
        i32 rooms[10];
        const i32 n = bgQueryRoomsInBox(0, box, rooms, 10);
        prop->roomCount = static_cast<i8>(n > 0 ? (n < 10 ? n : 10) : 0);
        for (i32 k = 0; k < prop->roomCount; ++k) prop->rooms[k] = rooms[k];
        if (prop->roomCount > 0) prop->room = rooms[0];
    }
}

void restTest(MotionRecord* r) {
    if (r->flags & MOTION_NEVER_SLEEPS) return;
    const f32 s = g_motion.impacts[motionIndex(r)].strength;
    const Vector3 spin = cross(r->angularVelocity, r->boxHalf);
    // Rest needs a touch in this update, so a body hanging still at the top of its flight stays
    // awake. Crossing the spin with the half box gives the corner's speed, and both speeds must be
    // 0.1 or less.
    if (s < 0.0f && dot(r->velocity, r->velocity) <= 0.01f && dot(spin, spin) <= 0.01f) {
        const Vector3 corner = r->position + rot(r->orientation, r->boxHalf);
        const Vector3 d = corner - r->lastCorner;
        r->lastCorner = corner;
        r->flags &= ~MOTION_DISTURBED;
        // Counts down only while the corner has moved less than 0.01 since the last calm update,
        // which catches slow creep. Any real movement sets the count back to 10.
        if (dot(d, d) < 0.0001f && --r->sleepCounter <= 0) motionSleep(r->handle);
        return;
    }
    r->sleepCounter = 10;
}

void postStep() {
    for (MotionRecord* r = g_motion.awakeHead; r;) {
        // Saved because restTest may put the body to sleep and unlink it.
        MotionRecord* next = r->nextAwake;
        PropRecord* prop = g_motion.props[motionIndex(r)];
        if (!prop) {
            r = next;
            continue;
        }
        const f32 s = g_motion.impacts[motionIndex(r)].strength;
        // Cleared only here, after the last tick, so a force applied between updates acts in every
        // tick of the next update and then ends.
        r->force = r->torque = mv(0, 0, 0);
        prop->frameFlags |= 0x40;
        reportImpact(r, prop);
        if (playerIsPowerOnProp(0, -1, prop)) {
            if (s < -0.25f) {
                ctrlSetRumble(0, ctrlGetRumble(0) + static_cast<i32>(512.0f * std::fabs(s)));
                if (currentPlayer) currentPlayer->powerStrain += std::fabs(s);  // the hold's load
            }
            // A held prop loses a twentieth of its angular momentum per update.
            r->angularMomentum = r->angularMomentum * 0.95f;
        }
        if (s * s > 0.1f && (r->flags & MOTION_DISTURBED) && (r->flags & MOTION_NOISY))
            motionPostNoise(prop, -1, noiseQuiet(r) ? 0x10000 : 0x200, 5.0f, 5.0f);
        if (!(r->flags & MOTION_NO_WRITEBACK)) writeBack(r, prop);
        restTest(r);
        if (r->flags & MOTION_NOISY) motionNoiseBySpeed(prop);
        r = next;
    }
}

}  // namespace

void motionUpdate() {
    if (gameTicks <= 0) return;
    void* scratch = bossScratchAlloc(3);
    MotionContact** array = scratch ? static_cast<MotionContact**>(scratch) : s_fallback;
    // Reset once per update, not per tick, so the hardest touch of all ticks survives.
    // startVelocity is what relative impacts are measured against.
    for (MotionRecord* r = g_motion.awakeHead; r; r = r->nextAwake) {
        MotionImpact& im = g_motion.impacts[motionIndex(r)];
        im.strength = 0.0f;
        im.startVelocity = r->velocity;
        im.other = nullptr;
    }
    for (i32 tick = 0; tick < gameTicks; ++tick) {
        const i32 count = detect(array, MOTION_CONTACT_MAX);
        s_lastContacts = count;
        motionJointsWake();
        // Saving comes after waking, so jointed bodies are included, and before gravity, which
        // must stay out of the saved force.
        for (MotionRecord* r = g_motion.awakeHead; r; r = r->nextAwake) {
            r->savedForce = r->force;
            r->savedTorque = r->torque;
            addGravity(r);
        }
        // With no contacts or joints there is nothing to solve, so one step of 1/60 replaces eight
        // small ones.
        const f32 step = count == 0 && motionJointCount() == 0 ? PASS : SUB_STEP;
        subSteps(array, count, step);
    }
    motionJointsFreeTemporary();
    bossScratchFree(scratch);
    // The contacts are finished with by now; postStep works from the impact table alone.
    motionContactPoolReset();
    postStep();
}
