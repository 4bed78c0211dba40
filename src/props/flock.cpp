// Flocking creatures: the agent pool, the species, behaviour and state tables, the per-frame
// steering update and the state functions that watch and flee noticeable events.
#include "props/flock.h"

#include "bg/bg.h"
#include "core/maths.h"
#include "core/mathutil.h"
#include "core/mem.h"
#include "core/rand.h"
#include "core/time.h"
#include "enemy/event.h"
#include "game/game.h"
#include "lv/lvdesc.h"
#include "model/obinstance.h"
#include "platform/win32_log.h"
#include "props/prop.h"
#include "world/floor.h"

#include <cfloat>
#include <cmath>
#include <cstring>

namespace {

FlockAgent* s_pool;
i32 s_count;
bool s_fullLogged;
bool s_tableForces;  // tests: the update calls the table's functions instead

constexpr u32 NO_EVENT = 0xFFFFFFFFu;
constexpr i32 ROW_SPECIES = 9;
constexpr u32 PROP_KEEP_AWAKE = 0x4000000;  // the prop pass wakes such props every frame

void noAction(PropRecord*) {}

f32 rand01() { return static_cast<f32>(static_cast<f64>(randNext()) / 4294967296.0); }
f32 dt() { return static_cast<f32>(gameTicks) / 60.0f; }

f32 len2(const f32* v) { return v[0] * v[0] + v[1] * v[1] + v[2] * v[2]; }
void scaleTo(f32* v, f32 length) {
    const f32 l = std::sqrt(len2(v));
    if (l > 0.0f)
        for (i32 k = 0; k < 3; ++k) v[k] *= length / l;
}

const FlockSpecies& speciesOf(const FlockAgent* a) {
    const i32 s = a->species >= 0 && a->species < FLOCK_SPECIES ? a->species : 0;
    return g_flockSpecies[s];
}

// The squared distance from the creature to a point, each axis weighted by the species.
f32 weightedDist2(const FlockAgent* a, const f32* from, const f32* to) {
    const FlockSpecies& sp = speciesOf(a);
    f32 d = 0.0f;
    for (i32 k = 0; k < 3; ++k) {
        const f32 w = (from[k] - to[k]) * sp.weights[k];
        d += w * w;
    }
    return d;
}

u32 tick() { return gameLevelTicks; }

// The agent of a creature's prop, null for any other prop: every service looks it up.
inline FlockAgent* agentOf(const PropRecord* prop) {
    if (!prop || !s_pool) return nullptr;
    FlockAgent* a = static_cast<FlockAgent*>(prop->ext.get());
    return a >= s_pool && a < s_pool + s_count && a->prop.get() == prop ? a : nullptr;
}

}  // namespace

const FlockSpecies g_flockSpecies[FLOCK_SPECIES] = {
    {0x3A, {1.0f, 0.0f, 1.0f}, 4.0f, 0.1f, 6.5f, 0.8f, flockSpeciesWatch},
    {0x2, {1.0f, 1.0f, 1.0f}, 4.5f, 0.2f, 7.5f, 0.001f, noAction},
    {0x2, {1.0f, 1.0f, 1.0f}, 4.5f, 0.2f, 7.5f, 0.001f, noAction},
};

const FlockBehaviourRow g_flockBehaviours[FLOCK_BEHAVIOURS] = {
    {1.0f, 0.0f, 0.8f, flockSeparation}, {1.0f, 0.2f, 1.0f, flockCohesion}, {1.0f, 0.2f, 0.8f, flockAlignment},
    {2.0f, 0.0f, 3.0f, flockAvoidWalls}, {1.1f, 0.4f, 10.0f, flockSeek},    {1.4f, 0.01f, 3.0f, flockFlee},
};

const FlockStateRow g_flockStates[FLOCK_STATES] = {
    {0, 1, flockStateFade}, {0, 0, noAction},  {9, 0, noAction},       {25, 0, flockStateWander}, {15, 0, noAction},
    {8, 0, flockStateAlert}, {8, 0, noAction}, {41, 1, flockStateFlee}, {25, 0, noAction},
};

// ---- Pool ---------------------------------------------------------------------------------------
void flockPoolAlloc() {
    s_pool = static_cast<FlockAgent*>(memAlloc(sizeof(FlockAgent) * FLOCK_POOL, MEM_LEVEL));
    flockPoolReset();
}

void flockPoolReset() {
    if (s_pool) std::memset(s_pool, 0, sizeof(FlockAgent) * FLOCK_POOL);
    s_count = 0;
    s_fullLogged = false;
}

i32 flockCount() { return s_count; }
void flockSetTableForces(bool on) { s_tableForces = on; }
FlockAgent* flockAgentAt(i32 index) { return s_pool && index >= 0 && index < s_count ? &s_pool[index] : nullptr; }

FlockAgent* flockAgentOf(const PropRecord* prop) { return agentOf(prop); }

bool flockCreate(PropRecord* prop, const void* row) {
    if (!prop || !s_pool) return false;
    if (s_count >= FLOCK_POOL) {
        if (!s_fullLogged) logPrintf("flockCreate: more than %d creatures, the rest are not made\n", FLOCK_POOL);
        s_fullLogged = true;
        return false;
    }
    FlockAgent* a = &s_pool[s_count];
    std::memset(a, 0, sizeof *a);
    a->index = s_count++;
    a->state = FLOCK_START;
    const i32 species = row ? static_cast<const i32*>(row)[ROW_SPECIES] : 0;
    a->species = species >= 0 && species < FLOCK_SPECIES ? species : 0;
    a->prop = prop;
    a->watched = NO_EVENT;
    std::memcpy(a->probePoint, prop->spawnPosition, sizeof a->probePoint);
    std::memcpy(a->target, prop->position, sizeof a->target);
    prop->ext = a;
    propSetCallback(prop, PROP_CALLBACK_EARLY_UPDATE, flockUpdate);
    prop->rotationMode = 2;
    prop->flags |= PROP_KEEP_AWAKE;  // creatures move whether seen or not
    return true;
}

i32 flockSetState(PropRecord* prop, i32 state) {
    FlockAgent* a = agentOf(prop);
    if (!a) return -1;
    const i32 old = a->state;
    a->state = state;
    std::memcpy(a->target, prop->position, sizeof a->target);
    a->stateTimer = 0.0f;
    a->word17 = 0;
    a->watched = NO_EVENT;
    return old;
}

void flockPreloadGroup(const void* row) {
    if (row) propPreloadDef(static_cast<const i32*>(row)[2]);
}
void flockPreload(const void* row) { flockPreloadGroup(row); }

void flockPlaceGroups() {
    const LevelDescriptor* d = lvGetDescriptor(g_gameRunningLevel);
    if (!d || !d->flockRows) return;
    for (i32 i = 0; i < d->flockCount; ++i) {
        const LvFlockRow& r = d->flockRows[i];
        if (!lvEntryEnabled(r.w[1])) continue;
        const f32 angles[3] = {0.0f, r.f(6), 0.0f};
        PropRecord* p = propCreateOfType(propDefGetType(r.i(2)), r.i(2), r.fp(3), angles, &r, 0, 0);
        if (p && !flockCreate(p, &r)) propFree(p);
    }
}

// ---- Steering forces -------------------------------------------------------------------------------------
namespace {

void forceSeparation(PropRecord* prop, const FlockAgent* a, const FlockBehaviourRow& b, f32* sum) {
    f32 t[3] = {0.0f, 0.0f, 0.0f};
    for (const Ptr32<PropRecord>& n : a->neighbours) {
        if (!n) continue;
        f32 d[3];
        for (i32 k = 0; k < 3; ++k) d[k] = prop->position[k] - n->position[k];
        const f32 l = std::sqrt(len2(d));
        if (l > b.inner && l < b.outer)
            for (i32 k = 0; k < 3; ++k) t[k] += d[k];
    }
    const f32 l2 = len2(t);
    if (l2 <= 0.01f) return;
    const f32 l = std::sqrt(l2);
    for (i32 k = 0; k < 3; ++k) sum[k] += t[k] / l * b.weight / l2;
}

// The sum of one of the neighbours' vectors (places or velocities), in slot order.
void neighbourSum(const FlockAgent* a, f32 (PropRecord::*field)[3], f32* out) {
    out[0] = out[1] = out[2] = 0.0f;
    for (const Ptr32<PropRecord>& n : a->neighbours)
        if (n)
            for (i32 k = 0; k < 3; ++k) out[k] += (n.get()->*field)[k];
}

void forceCohesion(PropRecord* prop, const FlockAgent* a, const FlockBehaviourRow& b, f32* sum) {
    f32 c[3];
    neighbourSum(a, &PropRecord::position, c);
    f32 d[3];
    for (i32 k = 0; k < 3; ++k) d[k] = 0.25f * c[k] - prop->position[k];
    const f32 l2 = len2(d), l = std::sqrt(l2);
    if (l > b.inner && l < b.outer)
        for (i32 k = 0; k < 3; ++k) sum[k] += d[k] / l * b.weight / l2;
}

void forceAlignment(PropRecord* prop, const FlockAgent* a, const FlockBehaviourRow& b, f32* sum) {
    f32 s[3];
    neighbourSum(a, &PropRecord::velocity, s);
    f32 own[3] = {0.0f, 0.0f, 1.0f};
    if (len2(prop->velocity) > 0.01f) {
        const f32 l = std::sqrt(len2(prop->velocity));
        for (i32 k = 0; k < 3; ++k) own[k] = prop->velocity[k] / l;
    }
    const f32 dot = own[0] * s[0] + own[1] * s[1] + own[2] * s[2];
    for (i32 k = 0; k < 3; ++k) sum[k] += (s[k] - own[k]) * (1.0f - dot) * b.weight;
}

void forceAvoidWalls(PropRecord* prop, FlockAgent* a, const FlockBehaviourRow& b, f32* sum) {
    const FlockSpecies& sp = speciesOf(a);
    f32* v = prop->velocity;
    if (((static_cast<u32>(a->index - 4) ^ tick()) & 7) == 0) {
        const Vector3 from = {a->probePoint[0], a->probePoint[1], a->probePoint[2]};
        const Vector3 d = {prop->position[0] + v[0] - from.x, prop->position[1] + v[1] - from.y,
                           prop->position[2] + v[2] - from.z};
        Vector3 hit, normal = {0, 0, 0};
        std::memcpy(a->probePoint, prop->position, sizeof a->probePoint);
        if (bgRayCastObjects(prop->room, &from, &d, 0, &hit, &normal, nullptr, 0, 0, 0)) {
            a->wallNormal[0] = normal.x, a->wallNormal[1] = normal.y, a->wallNormal[2] = normal.z;
            if (!(sp.flags & FLOCK_COLLIDES)) {
                const f32 q[3] = {prop->position[0] + v[0] * dt(), prop->position[1] + v[1] * dt(),
                                  prop->position[2] + v[2] * dt()};
                const f32 dist = normal.x * (q[0] - hit.x) + normal.y * (q[1] - hit.y) + normal.z * (q[2] - hit.z);
                if (dist < 0.0f) {
                    const f32 half = prop->halfExtents[0];
                    const f32* n = a->wallNormal;
                    for (i32 k = 0; k < 3; ++k) v[k] = q[k] + n[k] * (-dist + half) - prop->position[k];
                }
            }
        } else {
            a->wallNormal[0] = a->wallNormal[1] = a->wallNormal[2] = 0.0f;
        }
    }
    if (len2(a->wallNormal) > 0.01f) {
        f32 dir[3] = {v[0], v[1], v[2]};
        if (len2(v) >= 1e-7f) scaleTo(dir, 1.0f);
        const f32* n = a->wallNormal;
        const f32 dot = dir[0] * n[0] + dir[1] * n[1] + dir[2] * n[2];
        for (i32 k = 0; k < 3; ++k) sum[k] += n[k] * (1.0f - dot) * b.weight;
    }
}

void forceSeek(PropRecord* prop, const FlockAgent* a, const FlockBehaviourRow& b, f32* sum) {
    f32 d[3];
    for (i32 k = 0; k < 3; ++k) d[k] = a->target[k] - prop->position[k];
    const f32 l = std::sqrt(len2(d));
    if (l > b.inner && l < b.outer)
        for (i32 k = 0; k < 3; ++k) sum[k] += d[k] * b.weight / l;
}

void forceFlee(PropRecord* prop, const FlockAgent* a, const FlockBehaviourRow& b, f32* sum) {
    f32 d[3];
    for (i32 k = 0; k < 3; ++k) d[k] = a->target[k] - prop->position[k];
    const f32 l2 = len2(d), l = std::sqrt(l2);
    if (l > b.inner && l < b.outer)
        for (i32 k = 0; k < 3; ++k) sum[k] -= d[k] * b.weight / l2;
}

// The row's force, as its table entry names it, for a creature whose agent is at hand.
void applyForce(i32 row, PropRecord* prop, FlockAgent* a, f32* sum) {
    const FlockBehaviourRow& b = g_flockBehaviours[row];
    if (s_tableForces) {
        b.fn.get()(prop, row, sum);
        return;
    }
    switch (row) {
    case 0: forceSeparation(prop, a, b, sum); break;
    case 1: forceCohesion(prop, a, b, sum); break;
    case 2: forceAlignment(prop, a, b, sum); break;
    case 3: forceAvoidWalls(prop, a, b, sum); break;
    case 4: forceSeek(prop, a, b, sum); break;
    default: forceFlee(prop, a, b, sum); break;
    }
}

}  // namespace

// ---- The update -------------------------------------------------------------------------------------
void flockUpdate(PropRecord* prop, i32) {
    FlockAgent* a = agentOf(prop);
    if (!a || gameTicks == 0) return;
    const f32 step = dt();
    const FlockSpecies& sp = speciesOf(a);
    const f32 old[3] = {prop->position[0], prop->position[1], prop->position[2]};
    for (Ptr32<PropRecord>& n : a->neighbours)
        if (n && (n->flags & PROP_FLAG_FREE)) n = nullptr;
    if (((static_cast<u32>(a->index) ^ tick()) & 7) == 0) flockFindNeighbours(prop);
    if (sp.fn) sp.fn.get()(prop);
    if (a->state >= 0 && a->state < FLOCK_STATES && g_flockStates[a->state].fn) g_flockStates[a->state].fn.get()(prop);
    if (!agentOf(prop)) return;  // faded out and freed
    f32 sum[3] = {0.0f, 0.0f, 0.0f};
    const u32 mask = a->state >= 0 && a->state < FLOCK_STATES ? g_flockStates[a->state].mask : 0;
    for (i32 r = 0; r < FLOCK_BEHAVIOURS; ++r)
        if (mask >> r & 1) applyForce(r, prop, a, sum);
    if (len2(sum) > sp.maxForce * sp.maxForce) scaleTo(sum, sp.maxForce);
    f32* v = prop->velocity;
    for (i32 k = 0; k < 3; ++k) v[k] += sum[k];
    if (len2(v) > sp.maxSpeed * sp.maxSpeed) scaleTo(v, sp.maxSpeed);
    const f32 move[3] = {v[0] * step, v[1] * step, v[2] * step};
    for (i32 k = 0; k < 3; ++k) prop->position[k] += move[k];
    if (sp.flags & FLOCK_WOBBLE) {
        const f32 r = 0.18f * std::sin(0.001f * static_cast<f32>(tick()) * (v[0] * v[0] + v[2] * v[2]));
        prop->roll = r * MATHS_RAD_TO_DEG;
    }
    if (len2(move) > 0.0f) {
        Vector3 dir = {move[0], move[1], move[2]};
        const f32 l = std::sqrt(len2(move));
        dir = {dir.x / l, dir.y / l, dir.z / l};
        f32 pitch = 0.0f, yaw = 0.0f;
        // Only the angles the species steers by are worked out.
        vecDirToAngles(&dir, (sp.flags & FLOCK_STEER_PITCH) ? &pitch : nullptr,
                       (sp.flags & FLOCK_STEER_HEADING) ? &yaw : nullptr);
        auto turn = [&](f32& angle, f32 target) {
            angle += step * sp.turnRate * mathWrapDiff(angle, target, 0.0f, 360.0f);
            angle = std::fmod(angle, 360.0f);
            if (angle < 0.0f) angle += 360.0f;
        };
        if (sp.flags & FLOCK_STEER_PITCH) turn(prop->pitch, pitch);
        if (sp.flags & FLOCK_STEER_HEADING) turn(prop->yaw, yaw);
        prop->yaw2 = prop->yaw;
    }
    if (prop->position[0] != old[0] || prop->position[1] != old[1] || prop->position[2] != old[2]) {
        const Vector3 from = {old[0], old[1], old[2]};
        const Vector3 d = {move[0], move[1], move[2]};
        const i32 room = bgFindRoomAlongSegment(&from, prop->room, &d, 0);
        if (room >= 1 && room <= 273) prop->room = room;
        if (sp.flags & FLOCK_COLLIDES) flockCollideWorld(prop, step);
    }
    if (sp.flags & FLOCK_ON_FLOOR) {
        const Vector3 at = {prop->position[0] + prop->centreOffset[0], prop->position[1] + prop->centreOffset[1],
                            prop->position[2] + prop->centreOffset[2]};
        void* face = nullptr;
        u32 flags = 0;
        const f32 h = floorRoomHeight(prop->room, &at, 0.0f, &face, &flags, 1);
        if (face) {
            prop->floorHeight = h;
            // The motion along the floor is damped (floors are taken as level).
            const f32 n[3] = {0.0f, 1.0f, 0.0f};
            const f32 vn = v[0] * n[0] + v[1] * n[1] + v[2] * n[2];
            for (i32 k = 0; k < 3; ++k) v[k] -= step * sp.friction * (v[k] - n[k] * vn);
        }
        if (prop->floorHeight < prop->position[1]) {
            v[1] -= 9.8f * step;
            return;
        }
        if (prop->position[1] < prop->floorHeight) prop->position[1] = prop->floorHeight;
    }
}

void flockFindNeighbours(PropRecord* prop) {
    FlockAgent* a = agentOf(prop);
    if (!a) return;
    f32 best[4] = {4.0f, 4.0f, 4.0f, 4.0f};
    f32 worst = 4.0f;  // the largest of best: a distance not below it fits no slot
    for (Ptr32<PropRecord>& n : a->neighbours) n = nullptr;
    const f32 at[3] = {prop->position[0], prop->position[1], prop->position[2]};
    for (i32 i = 0; i < s_count; ++i) {
        PropRecord* other = s_pool[i].prop.get();
        if (!other) continue;
        // The squared distance is never below its x part alone: most of the pool is passed by
        // on that.
        const f32 dx = other->position[0] - at[0];
        if (dx * dx >= worst) continue;
        const f32 d[3] = {dx, other->position[1] - at[1], other->position[2] - at[2]};
        const f32 d2 = len2(d);
        if (!(d2 < worst)) continue;
        for (i32 k = 0; k < 4; ++k)
            if (d2 < best[k]) {
                best[k] = d2;
                a->neighbours[k] = other;
                break;
            }
        const f32 w01 = best[0] > best[1] ? best[0] : best[1], w23 = best[2] > best[3] ? best[2] : best[3];
        worst = w01 > w23 ? w01 : w23;
    }
}

// ---- Steering behaviours ------------------------------------------------------------------------------
// Each adds its force to sum; a prop without an agent adds nothing. The update hands its
// creature's agent to the forces itself.
void flockSeparation(PropRecord* prop, i32 row, f32* sum) {
    if (const FlockAgent* a = agentOf(prop)) forceSeparation(prop, a, g_flockBehaviours[row], sum);
}
void flockCohesion(PropRecord* prop, i32 row, f32* sum) {
    if (const FlockAgent* a = agentOf(prop)) forceCohesion(prop, a, g_flockBehaviours[row], sum);
}
void flockAlignment(PropRecord* prop, i32 row, f32* sum) {
    if (const FlockAgent* a = agentOf(prop)) forceAlignment(prop, a, g_flockBehaviours[row], sum);
}
void flockAvoidWalls(PropRecord* prop, i32 row, f32* sum) {
    if (FlockAgent* a = agentOf(prop)) forceAvoidWalls(prop, a, g_flockBehaviours[row], sum);
}
void flockSeek(PropRecord* prop, i32 row, f32* sum) {
    if (const FlockAgent* a = agentOf(prop)) forceSeek(prop, a, g_flockBehaviours[row], sum);
}
void flockFlee(PropRecord* prop, i32 row, f32* sum) {
    if (const FlockAgent* a = agentOf(prop)) forceFlee(prop, a, g_flockBehaviours[row], sum);
}

// ---- Species and states ----------------------------------------------------------------------------------
u32 flockFindThreat(PropRecord* prop) {
    const FlockAgent* a = agentOf(prop);
    if (!a) return NO_EVENT;
    u32 best = NO_EVENT;
    f32 bestD = 9.0f;
    for (i32 i = 0; i < EVENT_POOL; ++i) {
        const EventRecord* e = eventPoolRecord(i);
        if (!e->kind) continue;
        const f32 d = weightedDist2(a, prop->position, &e->point.x);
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

void flockSpeciesWatch(PropRecord* prop) {
    FlockAgent* a = agentOf(prop);
    if (a->state != FLOCK_ALERT && a->state != FLOCK_FLEE && ((static_cast<u32>(a->index + 2) ^ tick()) & 7) == 0) {
        const u32 t = flockFindThreat(prop);
        if (t != NO_EVENT) {
            flockSetState(prop, FLOCK_ALERT);
            a->watched = t;
        }
    }
    if (a->state == FLOCK_START || a->state == FLOCK_THREAT_LOST) {
        a->idleTimer -= dt();
        if (a->idleTimer <= 0.0f) {
            flockSetState(prop, FLOCK_WANDER);
            a->idleTimer = 0.0f;
        }
    }
}

void flockStateFade(PropRecord* prop) {
    FlockAgent* a = agentOf(prop);
    a->stateTimer -= dt();
    if (a->stateTimer > 0.0f) {
        if (prop->model) obSetInstanceDrawModes(prop->model.get(), 15, 0, 4, static_cast<i32>(a->stateTimer * 0.2f * 127.0f));
        return;
    }
    a->prop = nullptr;
    prop->ext = nullptr;
    propFree(prop);
}

void flockStateWander(PropRecord* prop) {
    FlockAgent* a = agentOf(prop);
    if (a->stateTimer <= 0.0f && weightedDist2(a, prop->position, a->target) < 0.16f) {
        a->stateTimer = 1.0f + 3.0f * rand01();
        return;
    }
    if (a->stateTimer > 0.0f) {
        a->stateTimer -= dt();
        if (a->stateTimer > 0.0f) return;
    }
    a->stateTimer = 0.0f;
    const FlockSpecies& sp = speciesOf(a);
    Vector3 d;
    d.x = (2.0f * rand01() - 1.0f) * sp.weights[0];
    d.y = (2.0f * rand01() - 1.0f) * sp.weights[1];
    d.z = (2.0f * rand01() - 1.0f) * sp.weights[2];
    const Vector3 from = {prop->position[0], prop->position[1], prop->position[2]};
    Vector3 hit, normal = {0, 0, 0};
    if (!bgRayCastObjects(prop->room, &from, &d, 1, &hit, &normal, nullptr, 0, 0, 0)) return;
    const f32 push = prop->halfExtents[0] > prop->halfExtents[2] ? prop->halfExtents[0] : prop->halfExtents[2];
    const f32 p[3] = {hit.x + normal.x * push, hit.y + normal.y * push, hit.z + normal.z * push};
    const f32 r = rand01();
    for (i32 k = 0; k < 3; ++k) a->target[k] = prop->position[k] + r * (p[k] - prop->position[k]);
}

void flockStateAlert(PropRecord* prop) {
    FlockAgent* a = agentOf(prop);
    const EventRecord* e = eventGet(a->watched);
    if (!e || !e->kind) {
        flockSetState(prop, FLOCK_THREAT_LOST);
        return;
    }
    const FlockSpecies& sp = speciesOf(a);
    const f32 ox = (e->point.x - prop->position[0]) * sp.weights[0], oz = (e->point.z - prop->position[2]) * sp.weights[2];
    const f32 heading = std::atan2(ox, oz) * MATHS_RAD_TO_DEG;
    prop->yaw = mathWrapLerp(prop->yaw, heading < 0.0f ? heading + 360.0f : heading, dt() * sp.turnRate, 0.0f, 360.0f);
    prop->yaw2 = prop->yaw;
    if (a->stateTimer <= 0.0f) {
        a->stateTimer = 2.0f + rand01();
        return;
    }
    a->stateTimer -= dt();
    if (a->stateTimer > 0.0f && weightedDist2(a, prop->position, &e->point.x) >= 0.9801f) return;
    const u32 h = e->handle;
    flockSetState(prop, FLOCK_FLEE);
    a->watched = h;
}

void flockStateFlee(PropRecord* prop) {
    FlockAgent* a = agentOf(prop);
    const EventRecord* e = eventGet(a->watched);
    if (e && e->kind && weightedDist2(a, prop->position, &e->point.x) < 15.9201f) {
        a->target[0] = e->point.x, a->target[1] = e->point.y, a->target[2] = e->point.z;
        return;
    }
    flockSetState(prop, FLOCK_THREAT_LOST);
}

// The creature's box, as a sphere of its widest half extent, swept along its velocity through
// the room geometry: the velocity loses what runs into the wall met and an overlap pushes the
// creature out a little each frame. The world answers a sweep with hit flags only, so the
// sweep is the centre's ray, lengthened by the radius.
void flockCollideWorld(PropRecord* prop, f32 step) {
    f32* v = prop->velocity;
    const f32 speed = std::sqrt(len2(v));
    if (speed * step < 1e-6f) return;
    f32 radius = prop->halfExtents[0];
    for (i32 k = 1; k < 3; ++k) radius = prop->halfExtents[k] > radius ? prop->halfExtents[k] : radius;
    const u32 saved = prop->flags & 0x60u;
    prop->flags &= ~0x60u;
    const Vector3 from = {prop->position[0] + prop->centreOffset[0], prop->position[1] + prop->centreOffset[1],
                          prop->position[2] + prop->centreOffset[2]};
    const f32 reach = (speed * step + radius) / speed;
    const Vector3 delta = {v[0] * reach, v[1] * reach, v[2] * reach};
    Vector3 hit = {0, 0, 0}, normal = {0, 0, 0};
    if (bgRayCastWorld(prop->room, &from, &delta, 0, &hit, &normal, nullptr, nullptr, 0)) {
        const f32* n = &normal.x;
        const f32 vn = v[0] * n[0] + v[1] * n[1] + v[2] * n[2];
        if (vn < 0.0f) {
            // The contact: the creature's sphere at the end of this step against the wall's plane.
            const f32 end[3] = {from.x + v[0] * step, from.y + v[1] * step, from.z + v[2] * step};
            const f32 depth = n[0] * (end[0] - hit.x) + n[1] * (end[1] - hit.y) + n[2] * (end[2] - hit.z) - radius;
            for (i32 k = 0; k < 3; ++k) v[k] -= n[k] * vn;
            if (depth < 0.0f)
                for (i32 k = 0; k < 3; ++k) prop->position[k] += depth * -0.0515f * n[k];
        }
    }
    prop->flags |= saved;
}
