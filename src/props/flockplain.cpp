// The flock update as the rules read it, one creature, one neighbour and one rule at a time:
// the tests run it beside the quick update and ask for the same creatures bit for bit.
#include "props/flockint.h"

#include "core/maths.h"
#include "core/mathutil.h"
#include "enemy/event.h"

namespace {

// Refills the four neighbour slots from the whole pool, considering only creatures less than 2
// units away (4.0 squared). The other rules read the slots between searches, so a filled slot can
// be several ticks old.
void plainFindNeighbours(PropRecord* prop) {
    FlockAgent* a = flockAgentFor(prop);
    if (!a) return;
    f32 best[4] = {4.0f, 4.0f, 4.0f, 4.0f};
    for (Ptr32<PropRecord>& n : a->neighbours) n = nullptr;
    for (i32 i = 0; i < g_flockCount; ++i) {
        PropRecord* other = g_flockPool[i].prop.get();
        if (!other) continue;
        f32 d[3];
        for (i32 k = 0; k < 3; ++k) d[k] = other->position[k] - prop->position[k];
        const f32 d2 = flockLen2(d);
        // A closer creature overwrites the first slot it beats, and the one displaced is not moved
        // down, so the result depends on pool order. Squared distances met as 3, 1, 2 leave 1 and
        // 2 in the slots, while 1, 2, 3 keeps them all.
        for (i32 k = 0; k < 4; ++k)
            if (d2 < best[k]) {
                best[k] = d2;
                a->neighbours[k] = other;
                break;
            }
    }
}

// Adds up the offsets away from neighbours inside the open range inner to outer, then pushes along
// that total with strength weight / l2. A total 0.5 long gives four times the weight.
void plainSeparation(PropRecord* prop, const FlockAgent* a, const FlockBehaviourRow& b, f32* sum) {
    f32 t[3] = {0.0f, 0.0f, 0.0f};
    for (const Ptr32<PropRecord>& n : a->neighbours) {
        if (!n) continue;
        f32 d[3];
        for (i32 k = 0; k < 3; ++k) d[k] = prop->position[k] - n->position[k];
        const f32 l = std::sqrt(flockLen2(d));
        if (l > b.inner && l < b.outer)
            for (i32 k = 0; k < 3; ++k) t[k] += d[k];
    }
    const f32 l2 = flockLen2(t);
    // Offsets that nearly cancel give no usable direction. Stopping at a length of 0.1 also bounds
    // the push to about 100 times the weight and avoids dividing by zero.
    if (l2 <= 0.01f) return;
    const f32 l = std::sqrt(l2);
    for (i32 k = 0; k < 3; ++k) sum[k] += t[k] / l * b.weight / l2;
}

void plainNeighbourSum(const FlockAgent* a, f32 (PropRecord::*field)[3], f32* out) {
    out[0] = out[1] = out[2] = 0.0f;
    for (const Ptr32<PropRecord>& n : a->neighbours)
        if (n)
            for (i32 k = 0; k < 3; ++k) out[k] += (n.get()->*field)[k];
}

// Pulls towards a quarter of the summed neighbour positions with strength weight / l2, so the pull
// weakens with the square of the distance.
void plainCohesion(PropRecord* prop, const FlockAgent* a, const FlockBehaviourRow& b, f32* sum) {
    f32 c[3];
    plainNeighbourSum(a, &PropRecord::position, c);
    f32 d[3];
    for (i32 k = 0; k < 3; ++k) d[k] = 0.25f * c[k] - prop->position[k];
    const f32 l2 = flockLen2(d), l = std::sqrt(l2);
    if (l > b.inner && l < b.outer)
        for (i32 k = 0; k < 3; ++k) sum[k] += d[k] / l * b.weight / l2;
}

void plainAlignment(PropRecord* prop, const FlockAgent* a, const FlockBehaviourRow& b, f32* sum) {
    f32 s[3];
    plainNeighbourSum(a, &PropRecord::velocity, s);
    // A creature slower than 0.1 units per second has no dependable heading and is taken to face
    // +z.
    f32 own[3] = {0.0f, 0.0f, 1.0f};
    if (flockLen2(prop->velocity) > 0.01f) {
        const f32 l = std::sqrt(flockLen2(prop->velocity));
        for (i32 k = 0; k < 3; ++k) own[k] = prop->velocity[k] / l;
    }
    const f32 dot = own[0] * s[0] + own[1] * s[1] + own[2] * s[2];
    // With own heading (0, 0, 1) and a neighbour sum of (1, 0, 0), dot is 0 and the force is (1,
    // 0, -1) times the weight. The factor falls to nothing as dot reaches 1.
    for (i32 k = 0; k < 3; ++k) sum[k] += (s[k] - own[k]) * (1.0f - dot) * b.weight;
}

void plainAvoidWalls(PropRecord* prop, FlockAgent* a, const FlockBehaviourRow& b, f32* sum) {
    const FlockSpecies& sp = flockSpeciesOf(a);
    f32* v = prop->velocity;
    // The probe runs on one tick value in eight, and wallNormal keeps its last result in between.
    // For index 1 the neighbour search falls on ticks ending in 1 modulo 8, the threat search on 3
    // and this probe on 5, which spreads the costly work.
    if (((static_cast<u32>(a->index - 4) ^ flockTick()) & 7) == 0) flockProbeWalls(prop, a, sp);
    if (flockLen2(a->wallNormal) > 0.01f) {
        f32 dir[3] = {v[0], v[1], v[2]};
        if (flockLen2(v) >= 1e-7f) flockScaleTo(dir, 1.0f);
        const f32* n = a->wallNormal;
        const f32 dot = dir[0] * n[0] + dir[1] * n[1] + dir[2] * n[2];
        // For a unit normal, flying straight at the wall gives twice the weight, flying parallel
        // to it gives the weight, and flying straight away gives nothing.
        for (i32 k = 0; k < 3; ++k) sum[k] += n[k] * (1.0f - dot) * b.weight;
    }
}

// The pull has the same strength, the weight, at every distance inside the open range.
void plainSeek(PropRecord* prop, const FlockAgent* a, const FlockBehaviourRow& b, f32* sum) {
    f32 d[3];
    for (i32 k = 0; k < 3; ++k) d[k] = a->target[k] - prop->position[k];
    const f32 l = std::sqrt(flockLen2(d));
    if (l > b.inner && l < b.outer)
        for (i32 k = 0; k < 3; ++k) sum[k] += d[k] * b.weight / l;
}

// Pushes away from target, which plainStateFlee sets to the event's position. Dividing the
// unscaled offset by l2 gives strength weight / l: half the weight at 2 units, a quarter at 4.
void plainFlee(PropRecord* prop, const FlockAgent* a, const FlockBehaviourRow& b, f32* sum) {
    f32 d[3];
    for (i32 k = 0; k < 3; ++k) d[k] = a->target[k] - prop->position[k];
    const f32 l2 = flockLen2(d), l = std::sqrt(l2);
    if (l > b.inner && l < b.outer)
        for (i32 k = 0; k < 3; ++k) sum[k] -= d[k] * b.weight / l2;
}

u32 plainFindThreat(PropRecord* prop) {
    const FlockAgent* a = flockAgentFor(prop);
    if (!a) return FLOCK_NO_EVENT;
    u32 best = FLOCK_NO_EVENT;
    // Only events closer than 3 weighted units count, and on a tie the earlier pool record wins.
    f32 bestD = 9.0f;
    for (i32 i = 0; i < EVENT_POOL; ++i) {
        const EventRecord* e = eventPoolRecord(i);
        if (!e->kind) continue;
        const f32 d = flockWeightedDist2(flockSpeciesOf(a), prop->position, &e->point.x);
        // A heard event must also reach the creature with its own radius: at squared distance 5 a
        // radiusSq of 4 rules it out. An event with both bits is judged as heard.
        if (e->kind & EVENT_HEARD) {
            if (!(d < e->radiusSq)) continue;
        } else if (!(e->kind & EVENT_SEEN)) {
            continue;
        }
        if (d < bestD) {
            bestD = d;
            best = e->handle;
        }
    }
    return best;
}

// Relies on the caller having found an agent. A creature already alert or fleeing keeps its event
// and does not look for another.
void plainSpeciesWatch(PropRecord* prop) {
    FlockAgent* a = flockAgentFor(prop);
    if (a->state != FLOCK_ALERT && a->state != FLOCK_FLEE && ((static_cast<u32>(a->index + 2) ^ flockTick()) & 7) == 0) {
        const u32 t = plainFindThreat(prop);
        if (t != FLOCK_NO_EVENT) {
            flockSetState(prop, FLOCK_ALERT);
            // Written after the state change, so the handle stands whatever flockSetState leaves
            // in the field.
            a->watched = t;
        }
    }
    if (a->state == FLOCK_START || a->state == FLOCK_THREAT_LOST) {
        a->idleTimer -= flockDt();
        if (a->idleTimer <= 0.0f) {
            flockSetState(prop, FLOCK_WANDER);
            a->idleTimer = 0.0f;
        }
    }
}

void plainStateWander(PropRecord* prop) {
    FlockAgent* a = flockAgentFor(prop);
    const FlockSpecies& sp = flockSpeciesOf(a);
    // Arrival means within 0.4 weighted units (0.16 squared), and starts a pause of 1 to 4
    // seconds.
    if (a->stateTimer <= 0.0f && flockWeightedDist2(sp, prop->position, a->target) < 0.16f) {
        a->stateTimer = 1.0f + 3.0f * flockRand01();
        return;
    }
    if (a->stateTimer > 0.0f) {
        a->stateTimer -= flockDt();
        if (a->stateTimer > 0.0f) return;
    }
    // Reached when the pause runs out, and also on every tick without a pause while the target is
    // still 0.4 units or more away.
    a->stateTimer = 0.0f;
    flockWanderNewTarget(prop, a, sp);
}

void plainStateAlert(PropRecord* prop) {
    FlockAgent* a = flockAgentFor(prop);
    const EventRecord* e = eventGet(a->watched);
    // The event is looked up afresh from its handle on each call, because it can end while the
    // creature is watching.
    if (!e || !e->kind) {
        flockSetState(prop, FLOCK_THREAT_LOST);
        return;
    }
    const FlockSpecies& sp = flockSpeciesOf(a);
    const f32 ox = (e->point.x - prop->position[0]) * sp.weights[0], oz = (e->point.z - prop->position[2]) * sp.weights[2];
    const f32 heading = std::atan2(ox, oz) * MATHS_RAD_TO_DEG;
    // atan2 gives -180 to 180 degrees while yaw runs from 0 to 360, so an event straight along -x
    // turns from -90 into 270.
    prop->yaw = mathWrapLerp(prop->yaw, heading < 0.0f ? heading + 360.0f : heading, flockDt() * sp.turnRate, 0.0f, 360.0f);
    prop->yaw2 = prop->yaw;
    // A timer at or below zero means the wait has not begun. This call only sets it to 2 to 3
    // seconds, so fleeing can start on the next call at the earliest.
    if (a->stateTimer <= 0.0f) {
        a->stateTimer = 2.0f + flockRand01();
        return;
    }
    a->stateTimer -= flockDt();
    // Flight starts when the wait ends, or sooner if the event comes within 0.99 weighted units
    // (0.9801 squared).
    if (a->stateTimer > 0.0f && flockWeightedDist2(sp, prop->position, &e->point.x) >= 0.9801f) return;
    const u32 h = e->handle;
    flockSetState(prop, FLOCK_FLEE);
    a->watched = h;
}

void plainStateFlee(PropRecord* prop) {
    FlockAgent* a = flockAgentFor(prop);
    const EventRecord* e = eventGet(a->watched);
    // The creature flees until the event ends or is 3.99 weighted units away (15.9201 squared),
    // further than the 3 units at which plainFindThreat notices one.
    if (e && e->kind && flockWeightedDist2(flockSpeciesOf(a), prop->position, &e->point.x) < 15.9201f) {
        a->target[0] = e->point.x, a->target[1] = e->point.y, a->target[2] = e->point.z;
        return;
    }
    flockSetState(prop, FLOCK_THREAT_LOST);
}

// The table's functions, each by its plain form.
void plainCall(FlockPropFn fn, PropRecord* prop) {
    // A table function without a plain form here is called directly, and a null entry does
    // nothing.
    if (fn == flockSpeciesWatch) plainSpeciesWatch(prop);
    else if (fn == flockStateWander) plainStateWander(prop);
    else if (fn == flockStateAlert) plainStateAlert(prop);
    else if (fn == flockStateFlee) plainStateFlee(prop);
    else if (fn) fn(prop);
}

void plainForce(i32 row, PropRecord* prop, FlockAgent* a, f32* sum) {
    const FlockBehaviourRow& b = g_flockBehaviours[row];
    // The cases follow the row order of g_flockBehaviours, so reordering that table means changing
    // them too.
    switch (row) {
    case 0: plainSeparation(prop, a, b, sum); break;
    case 1: plainCohesion(prop, a, b, sum); break;
    case 2: plainAlignment(prop, a, b, sum); break;
    case 3: plainAvoidWalls(prop, a, b, sum); break;
    case 4: plainSeek(prop, a, b, sum); break;
    default: plainFlee(prop, a, b, sum); break;
    }
}

}  // namespace

void flockUpdatePlain(PropRecord* prop) {
    FlockAgent* a = flockAgentFor(prop);
    if (!a || gameTicks == 0) return;
    const f32 step = flockDt();
    const FlockSpecies& sp = flockSpeciesOf(a);
    const f32 old[3] = {prop->position[0], prop->position[1], prop->position[2]};
    // Must come before the forces, which read position and velocity through these pointers.
    flockDropFreedNeighbours(a);
    if (((static_cast<u32>(a->index) ^ flockTick()) & 7) == 0) plainFindNeighbours(prop);
    plainCall(sp.fn.get(), prop);
    // The state is read after the species function, so a creature alerted there runs its alert
    // step in the same tick.
    if (a->state >= 0 && a->state < FLOCK_STATES) plainCall(g_flockStates[a->state].fn.get(), prop);
    if (!flockAgentFor(prop)) return;  // faded out and freed
    f32 sum[3] = {0.0f, 0.0f, 0.0f};
    // Read after the state function, so a state change made this tick already selects the forces.
    const u32 mask = a->state >= 0 && a->state < FLOCK_STATES ? g_flockStates[a->state].mask : 0;
    for (i32 r = 0; r < FLOCK_BEHAVIOURS; ++r)
        if (mask >> r & 1) plainForce(r, prop, a, sum);
    if (flockLen2(sum) > sp.maxForce * sp.maxForce) flockScaleTo(sum, sp.maxForce);
    f32* v = prop->velocity;
    // The force is added without scaling by step, since maxForce is a limit per frame. Only the
    // move below uses the time step.
    for (i32 k = 0; k < 3; ++k) v[k] += sum[k];
    if (flockLen2(v) > sp.maxSpeed * sp.maxSpeed) flockScaleTo(v, sp.maxSpeed);
    const f32 move[3] = {v[0] * step, v[1] * step, v[2] * step};
    for (i32 k = 0; k < 3; ++k) prop->position[k] += move[k];
    flockWobble(prop, sp);
    // Without a move there is no direction to normalise, and the creature keeps its facing.
    if (flockLen2(move) > 0.0f) {
        Vector3 dir = {move[0], move[1], move[2]};
        const f32 l = std::sqrt(flockLen2(move));
        dir = {dir.x / l, dir.y / l, dir.z / l};
        f32 pitch = 0.0f, yaw = 0.0f;
        vecDirToAngles(&dir, (sp.flags & FLOCK_STEER_PITCH) ? &pitch : nullptr,
                       (sp.flags & FLOCK_STEER_HEADING) ? &yaw : nullptr);
        auto turn = [&](f32& angle, f32 target) {
            angle += step * sp.turnRate * mathWrapDiff(angle, target, 0.0f, 360.0f);
            // fmod keeps the sign, so 370 becomes 10 but -10 stays negative and needs the 360
            // added to become 350.
            angle = std::fmod(angle, 360.0f);
            if (angle < 0.0f) angle += 360.0f;
        };
        if (sp.flags & FLOCK_STEER_PITCH) turn(prop->pitch, pitch);
        if (sp.flags & FLOCK_STEER_HEADING) turn(prop->yaw, yaw);
        prop->yaw2 = prop->yaw;
    }
    flockAfterMove(prop, sp, old, move, step);
}
