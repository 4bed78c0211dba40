// Flocking creatures: the agent pool, the species, behaviour and state tables, the per-frame
// steering update and the state functions that watch and flee noticeable events.
#include "props/flock.h"

#include "props/flockint.h"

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

#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

FlockAgent* g_flockPool;
i32 g_flockCount;

namespace {

bool s_fullLogged;
bool s_tableForces;  // tests: the update calls the table's functions instead
bool s_plain;        // tests: the update runs as the rules read

constexpr i32 ROW_SPECIES = 9;
constexpr u32 PROP_KEEP_AWAKE = 0x4000000;  // the prop pass wakes such props every frame

void noAction(PropRecord*) {}

inline FlockAgent* agentOf(const PropRecord* prop) { return flockAgentFor(prop); }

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
    g_flockPool = static_cast<FlockAgent*>(memAlloc(sizeof(FlockAgent) * FLOCK_POOL, MEM_LEVEL));
    flockPoolReset();
}

void flockPoolReset() {
    if (g_flockPool) std::memset(g_flockPool, 0, sizeof(FlockAgent) * FLOCK_POOL);
    g_flockCount = 0;
    s_fullLogged = false;
}

i32 flockCount() { return g_flockCount; }
void flockSetTableForces(bool on) { s_tableForces = on; }
FlockAgent* flockAgentAt(i32 index) { return g_flockPool && index >= 0 && index < g_flockCount ? &g_flockPool[index] : nullptr; }

FlockAgent* flockAgentOf(const PropRecord* prop) { return agentOf(prop); }

bool flockCreate(PropRecord* prop, const void* row) {
    if (!prop || !g_flockPool) return false;
    if (g_flockCount >= FLOCK_POOL) {
        if (!s_fullLogged) logPrintf("flockCreate: more than %d creatures, the rest are not made\n", FLOCK_POOL);
        s_fullLogged = true;
        return false;
    }
    FlockAgent* a = &g_flockPool[g_flockCount];
    std::memset(a, 0, sizeof *a);
    a->index = g_flockCount++;
    a->state = FLOCK_START;
    const i32 species = row ? static_cast<const i32*>(row)[ROW_SPECIES] : 0;
    a->species = species >= 0 && species < FLOCK_SPECIES ? species : 0;
    a->prop = prop;
    a->watched = FLOCK_NO_EVENT;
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
    a->watched = FLOCK_NO_EVENT;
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


// ---- Shared steps -------------------------------------------------------------------------------------
// Every eighth tick (phase index - 4): a ray from the last probe point to one second ahead;
// the wall met is kept, and a creature that does not collide by itself is kept off it.
void flockProbeWalls(PropRecord* prop, FlockAgent* a, const FlockSpecies& sp) {
    f32* v = prop->velocity;
    const Vector3 from = {a->probePoint[0], a->probePoint[1], a->probePoint[2]};
    const Vector3 d = {prop->position[0] + v[0] - from.x, prop->position[1] + v[1] - from.y,
                       prop->position[2] + v[2] - from.z};
    Vector3 hit, normal = {0, 0, 0};
    std::memcpy(a->probePoint, prop->position, sizeof a->probePoint);
    if (bgRayCastObjects(prop->room, &from, &d, 0, &hit, &normal, nullptr, 0, 0, 0)) {
        a->wallNormal[0] = normal.x, a->wallNormal[1] = normal.y, a->wallNormal[2] = normal.z;
        if (!(sp.flags & FLOCK_COLLIDES)) {
            const f32 q[3] = {prop->position[0] + v[0] * flockDt(), prop->position[1] + v[1] * flockDt(),
                              prop->position[2] + v[2] * flockDt()};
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

// A new wander target: a random direction cast from the creature; the target lies a random
// part of the way to the wall met, kept off it by the creature's half size.
void flockWanderNewTarget(PropRecord* prop, FlockAgent* a, const FlockSpecies& sp) {
    Vector3 d;
    d.x = (2.0f * flockRand01() - 1.0f) * sp.weights[0];
    d.y = (2.0f * flockRand01() - 1.0f) * sp.weights[1];
    d.z = (2.0f * flockRand01() - 1.0f) * sp.weights[2];
    const Vector3 from = {prop->position[0], prop->position[1], prop->position[2]};
    Vector3 hit, normal = {0, 0, 0};
    if (!bgRayCastObjects(prop->room, &from, &d, 1, &hit, &normal, nullptr, 0, 0, 0)) return;
    const f32 push = prop->halfExtents[0] > prop->halfExtents[2] ? prop->halfExtents[0] : prop->halfExtents[2];
    const f32 p[3] = {hit.x + normal.x * push, hit.y + normal.y * push, hit.z + normal.z * push};
    const f32 r = flockRand01();
    for (i32 k = 0; k < 3; ++k) a->target[k] = prop->position[k] + r * (p[k] - prop->position[k]);
}

f32 flockRootReachesSq(f32 b) {
    if (!(b > 0.0f)) return 0.0f;
    f32 x = b * b;
    while (x > 0.0f && std::sqrt(std::nextafter(x, 0.0f)) >= b) x = std::nextafter(x, 0.0f);
    while (std::sqrt(x) < b) x = std::nextafter(x, INFINITY);
    return x;
}

f32 flockRootWithinSq(f32 a) {
    if (a != a) return INFINITY;
    if (a < 0.0f) return -INFINITY;
    if (a == 0.0f) return 0.0f;
    f32 x = a * a;
    while (std::sqrt(x) > a) x = std::nextafter(x, 0.0f);
    while (x < INFINITY && std::sqrt(std::nextafter(x, INFINITY)) <= a) x = std::nextafter(x, INFINITY);
    return x;
}

// ---- Steering forces -------------------------------------------------------------------------------------
namespace {

// A row's distance bounds as squares: "inner < |d| < outer" is inner < d2 < outer here, so
// the forces take a root only of a distance within the row's reach.
struct RowSquares {
    f32 inner, outer;
};

struct AllRowSquares {
    RowSquares row[FLOCK_BEHAVIOURS];
    AllRowSquares() {
        for (i32 r = 0; r < FLOCK_BEHAVIOURS; ++r)
            row[r] = {flockRootWithinSq(g_flockBehaviours[r].inner), flockRootReachesSq(g_flockBehaviours[r].outer)};
    }
};
const AllRowSquares s_squares;

inline bool within(f32 d2, const RowSquares& q) { return d2 > q.inner && d2 < q.outer; }

#if defined(__SSE2__)
// A record's three floats and the one after them in one load (the records keep a float after
// every vector the forces read); that lane is never used.
inline __m128 load3(const f32* v) { return _mm_loadu_ps(v); }
#endif

// Three floats worked on side by side, each lane exactly as the scalar sum or product of its
// axis (a fourth lane rides along and is never stored into a record).
#if defined(__SSE2__)
struct F4 {
    __m128 m;
};
inline F4 f4(const f32* v) { return {_mm_loadu_ps(v)}; }
inline F4 f4(f32 s) { return {_mm_set1_ps(s)}; }
inline F4 operator+(F4 a, F4 b) { return {_mm_add_ps(a.m, b.m)}; }
inline F4 operator-(F4 a, F4 b) { return {_mm_sub_ps(a.m, b.m)}; }
inline F4 operator*(F4 a, F4 b) { return {_mm_mul_ps(a.m, b.m)}; }
inline F4 operator/(F4 a, F4 b) { return {_mm_div_ps(a.m, b.m)}; }
inline void put(f32* v, F4 a) { _mm_storeu_ps(v, a.m); }  // into a four-float local
inline void store3(f32* v, F4 a) {
    _mm_storel_pi(reinterpret_cast<__m64*>(v), a.m);
    _mm_store_ss(v + 2, _mm_movehl_ps(a.m, a.m));
}
// (x² + y²) + z², in the order of the scalar sum
inline f32 len2(F4 a) {
    const __m128 sq = _mm_mul_ps(a.m, a.m);
    return _mm_cvtss_f32(_mm_add_ss(_mm_add_ss(sq, _mm_shuffle_ps(sq, sq, 1)), _mm_shuffle_ps(sq, sq, 2)));
}
// (ax bx + ay by) + az bz
inline f32 dot(F4 a, F4 b) {
    const __m128 p = _mm_mul_ps(a.m, b.m);
    return _mm_cvtss_f32(_mm_add_ss(_mm_add_ss(p, _mm_shuffle_ps(p, p, 1)), _mm_shuffle_ps(p, p, 2)));
}
#else
struct F4 {
    f32 v[4];
};
inline F4 f4(const f32* v) { return {{v[0], v[1], v[2], 0.0f}}; }
inline F4 f4(f32 s) { return {{s, s, s, s}}; }
template <class Op> inline F4 lanes(F4 a, F4 b, Op op) { return {{op(a.v[0], b.v[0]), op(a.v[1], b.v[1]), op(a.v[2], b.v[2]), 0.0f}}; }
inline F4 operator+(F4 a, F4 b) { return lanes(a, b, [](f32 x, f32 y) { return x + y; }); }
inline F4 operator-(F4 a, F4 b) { return lanes(a, b, [](f32 x, f32 y) { return x - y; }); }
inline F4 operator*(F4 a, F4 b) { return lanes(a, b, [](f32 x, f32 y) { return x * y; }); }
inline F4 operator/(F4 a, F4 b) { return lanes(a, b, [](f32 x, f32 y) { return x / y; }); }
inline void put(f32* v, F4 a) { for (i32 k = 0; k < 4; ++k) v[k] = a.v[k]; }
inline void store3(f32* v, F4 a) { for (i32 k = 0; k < 3; ++k) v[k] = a.v[k]; }
inline f32 len2(F4 a) { return flockLen2(a.v); }
inline f32 dot(F4 a, F4 b) { return a.v[0] * b.v[0] + a.v[1] * b.v[1] + a.v[2] * b.v[2]; }
#endif

// The neighbours' places and velocities summed in slot order, for cohesion and alignment.
struct NeighbourSums {
    f32 place[4], velocity[4];
};
// One pass over the slots for the forces that read the neighbours: drops a freed neighbour
// (when the frame has not done so yet), sums the separation offsets of those within the
// separation row's reach, and the places and velocities for cohesion and alignment.
struct NeighbourPass {
    f32 apart[4];
    NeighbourSums sums;
};
// The neighbour a slot holds, null for an empty slot; with `drop`, a freed neighbour leaves its
// slot and counts as none.
inline const PropRecord* neighbourInPlay(Ptr32<PropRecord>& n, bool drop) {
    const PropRecord* o = n.get();
    if (o && drop && (o->flags & PROP_FLAG_FREE)) {
        n = nullptr;
        return nullptr;
    }
    return o;
}
template <bool apart, bool sums>
void neighbourPass(const PropRecord* prop, FlockAgent* a, bool drop, i32 row, NeighbourPass* out) {
    const RowSquares& q = s_squares.row[row];
#if defined(__SSE2__)
    const __m128 p = load3(prop->position);
    __m128 t = _mm_setzero_ps(), c = _mm_setzero_ps(), v = _mm_setzero_ps();
    for (Ptr32<PropRecord>& n : a->neighbours) {
        const PropRecord* o = neighbourInPlay(n, drop);
        if (!o) continue;
        const __m128 at = load3(o->position);
        if constexpr (apart) {
            const __m128 d = _mm_sub_ps(p, at), sq = _mm_mul_ps(d, d);
            const f32 d2 = _mm_cvtss_f32(_mm_add_ss(_mm_add_ss(sq, _mm_shuffle_ps(sq, sq, 1)), _mm_shuffle_ps(sq, sq, 2)));
            if (within(d2, q)) t = _mm_add_ps(t, d);
        }
        if constexpr (sums) {
            c = _mm_add_ps(c, at);
            v = _mm_add_ps(v, load3(o->velocity));
        }
    }
    _mm_storeu_ps(out->apart, t);
    _mm_storeu_ps(out->sums.place, c);
    _mm_storeu_ps(out->sums.velocity, v);
#else
    f32 t[3] = {0.0f, 0.0f, 0.0f}, c[3] = {0.0f, 0.0f, 0.0f}, v[3] = {0.0f, 0.0f, 0.0f};
    for (Ptr32<PropRecord>& n : a->neighbours) {
        const PropRecord* o = neighbourInPlay(n, drop);
        if (!o) continue;
        if constexpr (apart) {
            f32 d[3];
            for (i32 k = 0; k < 3; ++k) d[k] = prop->position[k] - o->position[k];
            if (within(flockLen2(d), q))
                for (i32 k = 0; k < 3; ++k) t[k] += d[k];
        }
        if constexpr (sums)
            for (i32 k = 0; k < 3; ++k) c[k] += o->position[k], v[k] += o->velocity[k];
    }
    for (i32 k = 0; k < 3; ++k) out->apart[k] = t[k], out->sums.place[k] = c[k], out->sums.velocity[k] = v[k];
#endif
}

// Separation from the summed offsets: away from the crowd, the harder the closer it is.
void separationOf(const f32* apart, i32 row, F4& sum) {
    const F4 t = f4(apart);
    const f32 l2 = len2(t);
    if (l2 <= 0.01f) return;
    sum = sum + t / f4(std::sqrt(l2)) * f4(g_flockBehaviours[row].weight) / f4(l2);
}

void forceCohesion(const PropRecord* prop, const NeighbourSums& s, i32 row, F4& sum) {
    const F4 d = f4(0.25f) * f4(s.place) - f4(prop->position);
    const f32 l2 = len2(d);
    if (!within(l2, s_squares.row[row])) return;
    sum = sum + d / f4(std::sqrt(l2)) * f4(g_flockBehaviours[row].weight) / f4(l2);
}

void forceAlignment(const PropRecord* prop, const NeighbourSums& s, i32 row, F4& sum) {
    const F4 v = f4(prop->velocity);
    const f32 v2 = len2(v);
    const f32 up[4] = {0.0f, 0.0f, 1.0f, 0.0f};
    const F4 own = v2 > 0.01f ? v / f4(std::sqrt(v2)) : f4(up), n = f4(s.velocity);
    sum = sum + (n - own) * f4(1.0f - dot(own, n)) * f4(g_flockBehaviours[row].weight);
}

inline void forceAvoidWalls(PropRecord* prop, FlockAgent* a, const FlockSpecies& sp, u32 tick, i32 row, F4& sum) {
    if (((static_cast<u32>(a->index - 4) ^ tick) & 7) == 0) flockProbeWalls(prop, a, sp);
    const F4 n = f4(a->wallNormal);
    if (!(len2(n) > 0.01f)) return;
    F4 dir = f4(prop->velocity);
    const f32 v2 = len2(dir);
    if (v2 >= 1e-7f) {
        const f32 l = std::sqrt(v2);
        if (l > 0.0f) dir = dir * f4(1.0f / l);
    }
    sum = sum + n * f4(1.0f - dot(dir, n)) * f4(g_flockBehaviours[row].weight);
}

// Towards the target (seek, by the distance's root) or away from it (flee, by its square).
inline void forceTarget(const PropRecord* prop, const FlockAgent* a, bool seek, i32 row, F4& sum) {
    const F4 d = f4(a->target) - f4(prop->position);
    const f32 l2 = len2(d);
    if (!within(l2, s_squares.row[row])) return;
    const F4 dw = d * f4(g_flockBehaviours[row].weight);
    sum = seek ? sum + dw / f4(std::sqrt(l2)) : sum - dw / f4(l2);
}

// The forces of the rows a state's mask enables, in row order.
// drop: the freed neighbours are still to be dropped this frame.
void applyForces(u32 mask, PropRecord* prop, FlockAgent* a, const FlockSpecies& sp, u32 tick, bool drop, F4& sum) {
    if (s_tableForces) {
        if (drop) flockDropFreedNeighbours(a);
        f32 s[4];
        put(s, sum);
        for (i32 r = 0; r < FLOCK_BEHAVIOURS; ++r)
            if (mask >> r & 1) g_flockBehaviours[r].fn.get()(prop, r, s);
        sum = f4(s);
        return;
    }
    if (mask & 7) {
        NeighbourPass n;
        if (!(mask & 6)) neighbourPass<true, false>(prop, a, drop, 0, &n);
        else if (mask & 1) neighbourPass<true, true>(prop, a, drop, 0, &n);
        else neighbourPass<false, true>(prop, a, drop, 0, &n);
        if (mask & 1) separationOf(n.apart, 0, sum);
        if (mask & 2) forceCohesion(prop, n.sums, 1, sum);
        if (mask & 4) forceAlignment(prop, n.sums, 2, sum);
    } else if (drop) {
        flockDropFreedNeighbours(a);
    }
    if (mask & 8) forceAvoidWalls(prop, a, sp, tick, 3, sum);
    if (mask & 16) forceTarget(prop, a, true, 4, sum);
    if (mask & 32) forceTarget(prop, a, false, 5, sum);
}

void setState(PropRecord* prop, FlockAgent* a, i32 state) {
    a->state = state;
    std::memcpy(a->target, prop->position, sizeof a->target);
    a->stateTimer = 0.0f;
    a->word17 = 0;
    a->watched = FLOCK_NO_EVENT;
}

#if defined(__SSE2__)
// The four kept distances as one vector: a creature goes into the first slot whose distance it
// beats, and the worst kept (the largest, in every lane) tells whom no slot can take.
struct NeighbourSlots {
    __m128 best = _mm_set1_ps(4.0f), worst = _mm_set1_ps(4.0f);
    void offer(FlockAgent* a, PropRecord* other, f32 d2) {
        alignas(16) static const u32 LANES[4][4] = {{~0u, 0, 0, 0}, {0, ~0u, 0, 0}, {0, 0, ~0u, 0}, {0, 0, 0, ~0u}};
        const __m128 d = _mm_set1_ps(d2);
        const i32 m = _mm_movemask_ps(_mm_cmplt_ps(d, best));
        if (!m) return;
        const i32 k = __builtin_ctz(static_cast<u32>(m));
        const __m128 lane = _mm_load_ps(reinterpret_cast<const f32*>(LANES[k]));
        best = _mm_or_ps(_mm_and_ps(lane, d), _mm_andnot_ps(lane, best));
        a->neighbours[k] = other;
        const __m128 t = _mm_max_ps(best, _mm_shuffle_ps(best, best, 0x4E));
        worst = _mm_max_ps(t, _mm_shuffle_ps(t, t, 0xB1));
    }
};

void findNeighbours(FlockAgent* a, const PropRecord* prop) {
    for (Ptr32<PropRecord>& n : a->neighbours) n = nullptr;
    NeighbourSlots slots;
    // Four of the pool at a time: their squared distances side by side, and only those below
    // the worst kept are offered to the slots, in pool order. An empty agent stands at
    // infinity, where no distance fits.
    static const f32 nowhere[4] = {INFINITY, INFINITY, INFINITY, 0.0f};
    const __m128 x = _mm_set1_ps(prop->position[0]), y = _mm_set1_ps(prop->position[1]), z = _mm_set1_ps(prop->position[2]);
    i32 i = 0;
    for (; i + 4 <= g_flockCount; i += 4) {
        const FlockAgent* g = g_flockPool + i;
        const PropRecord *o0 = g[0].prop.get(), *o1 = g[1].prop.get(), *o2 = g[2].prop.get(), *o3 = g[3].prop.get();
        __m128 r0 = load3(o0 ? o0->position : nowhere), r1 = load3(o1 ? o1->position : nowhere);
        __m128 r2 = load3(o2 ? o2->position : nowhere), r3 = load3(o3 ? o3->position : nowhere);
        _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
        const __m128 dx = _mm_sub_ps(r0, x), dy = _mm_sub_ps(r1, y), dz = _mm_sub_ps(r2, z);
        const __m128 d2 = _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz));
        i32 m = _mm_movemask_ps(_mm_cmplt_ps(d2, slots.worst));
        if (!m) continue;
        alignas(16) f32 dd[4];
        _mm_store_ps(dd, d2);
        for (; m; m &= m - 1) {
            const i32 j = __builtin_ctz(static_cast<u32>(m));
            slots.offer(a, g[j].prop.get(), dd[j]);
        }
    }
    const f32 px = prop->position[0], py = prop->position[1], pz = prop->position[2];
    for (; i < g_flockCount; ++i) {
        PropRecord* other = g_flockPool[i].prop.get();
        if (!other) continue;
        const f32 dx = other->position[0] - px, dy = other->position[1] - py, dz = other->position[2] - pz;
        slots.offer(a, other, dx * dx + dy * dy + dz * dz);
    }
}
#else
void findNeighbours(FlockAgent* a, const PropRecord* prop) {
    f32 best[4] = {4.0f, 4.0f, 4.0f, 4.0f};
    f32 worst = 4.0f;  // the largest of best: a distance not below it fits no slot
    for (Ptr32<PropRecord>& n : a->neighbours) n = nullptr;
    const f32 px = prop->position[0], py = prop->position[1], pz = prop->position[2];
    for (i32 i = 0; i < g_flockCount; ++i) {
        PropRecord* other = g_flockPool[i].prop.get();
        if (!other) continue;
        // The squared distance is never below its x part alone: most of the pool is passed by
        // on that.
        const f32 dx = other->position[0] - px;
        if (dx * dx >= worst) continue;
        const f32 dy = other->position[1] - py, dz = other->position[2] - pz;
        const f32 d2 = dx * dx + dy * dy + dz * dz;
        if (!(d2 < worst)) continue;
        i32 k = 0;
        while (!(d2 < best[k])) ++k;
        best[k] = d2;
        a->neighbours[k] = other;
        const f32 w01 = best[0] > best[1] ? best[0] : best[1], w23 = best[2] > best[3] ? best[2] : best[3];
        worst = w01 > w23 ? w01 : w23;
    }
}
#endif

u32 findThreat(const PropRecord* prop, const FlockSpecies& sp) {
    u32 best = FLOCK_NO_EVENT;
    f32 bestD = 9.0f;
    const EventRecord* events = eventPoolRecord(0);
    for (i32 i = 0; i < EVENT_POOL; ++i) {
        const EventRecord& e = events[i];
        const u32 kind = e.kind;
        if (!(kind & (EVENT_HEARD | EVENT_SEEN))) continue;
        const f32 d = flockWeightedDist2(sp, prop->position, &e.point.x);
        if ((kind & EVENT_HEARD) && !(d < e.radiusSq)) continue;
        if (d < bestD) {
            bestD = d;
            best = e.handle;
        }
    }
    return best;
}

void speciesWatch(PropRecord* prop, FlockAgent* a, const FlockSpecies& sp, f32 step, u32 tick) {
    if (a->state != FLOCK_ALERT && a->state != FLOCK_FLEE && ((static_cast<u32>(a->index + 2) ^ tick) & 7) == 0) {
        const u32 t = findThreat(prop, sp);
        if (t != FLOCK_NO_EVENT) {
            setState(prop, a, FLOCK_ALERT);
            a->watched = t;
        }
    }
    if (a->state == FLOCK_START || a->state == FLOCK_THREAT_LOST) {
        a->idleTimer -= step;
        if (a->idleTimer <= 0.0f) {
            setState(prop, a, FLOCK_WANDER);
            a->idleTimer = 0.0f;
        }
    }
}

void stateWander(PropRecord* prop, FlockAgent* a, const FlockSpecies& sp, f32 step) {
    f32& timer = a->stateTimer;
    if (timer <= 0.0f && flockWeightedDist2(sp, prop->position, a->target) < 0.16f) {
        timer = 1.0f + 3.0f * flockRand01();
        return;
    }
    if (timer > 0.0f) {
        timer -= step;
        if (timer > 0.0f) return;
    }
    timer = 0.0f;
    flockWanderNewTarget(prop, a, sp);
}

void stateAlert(PropRecord* prop, FlockAgent* a, const FlockSpecies& sp, f32 step) {
    const EventRecord* e = eventGet(a->watched);
    if (!e || !e->kind) {
        setState(prop, a, FLOCK_THREAT_LOST);
        return;
    }
    const f32* p = prop->position;
    const f32 ox = (e->point.x - p[0]) * sp.weights[0], oz = (e->point.z - p[2]) * sp.weights[2];
    const f32 heading = std::atan2(ox, oz) * MATHS_RAD_TO_DEG;
    prop->yaw = mathWrapLerp(prop->yaw, heading < 0.0f ? heading + 360.0f : heading, step * sp.turnRate, 0.0f, 360.0f);
    prop->yaw2 = prop->yaw;
    if (a->stateTimer <= 0.0f) {
        a->stateTimer = 2.0f + flockRand01();
        return;
    }
    a->stateTimer -= step;
    if (a->stateTimer > 0.0f && flockWeightedDist2(sp, p, &e->point.x) >= 0.9801f) return;
    const u32 h = e->handle;
    setState(prop, a, FLOCK_FLEE);
    a->watched = h;
}

void stateFlee(PropRecord* prop, FlockAgent* a, const FlockSpecies& sp) {
    const EventRecord* e = eventGet(a->watched);
    if (e && e->kind && flockWeightedDist2(sp, prop->position, &e->point.x) < 15.9201f) {
        a->target[0] = e->point.x, a->target[1] = e->point.y, a->target[2] = e->point.z;
        return;
    }
    setState(prop, a, FLOCK_THREAT_LOST);
}

// The heading of a move direction, as the direction's angles give it (atan2 of x over z, and
// straight ahead or back when x is next to 0). A creature's direction often repeats from
// frame to frame (one drifting at a steady velocity): each agent keeps its last direction and
// answer. The zero entries are a true pair too: the heading of (0, 0) is 0.
struct HeadingKept {
    u64 xz;  // the direction's x and z bits
    f32 heading;
};
HeadingKept s_headings[FLOCK_POOL];

inline f32 headingOf(i32 index, f32 x, f32 z) {
    u32 bx, bz;
    std::memcpy(&bx, &x, 4);
    std::memcpy(&bz, &z, 4);
    const u64 xz = bx | static_cast<u64>(bz) << 32;
    HeadingKept& k = s_headings[index];
    if (k.xz == xz) return k.heading;
    const f32 h = std::fabs(x) < 0.001f ? (z < 0.0f ? 180.0f : 0.0f) : std::atan2(x, z) * MATHS_RAD_TO_DEG;
    k = {xz, h};
    return h;
}

// angle + k x its wrapped difference to the target, back into [0, 360).
inline f32 turnTowards(f32 angle, f32 target, f32 k) {
    const f32 d = target - angle;
    f32 best = d;
    // On equal magnitudes the later candidate wins.
    if (std::fabs(d - 360.0f) <= std::fabs(best)) best = d - 360.0f;
    if (std::fabs(d + 360.0f) <= std::fabs(best)) best = d + 360.0f;
    angle += k * best;
    // fmod by 360, worked out at once where it is exact: unchanged within (-360, 360), one
    // turn less (exact there) within [360, 720).
    if (!(angle > -360.0f && angle < 360.0f)) angle = angle >= 360.0f && angle < 720.0f ? angle - 360.0f : std::fmod(angle, 360.0f);
    if (angle < 0.0f) angle += 360.0f;
    return angle;
}

}  // namespace

// ---- The update -------------------------------------------------------------------------------------
void flockSetPlainForTests(bool plain) { s_plain = plain; }

void flockUpdate(PropRecord* prop, i32) {
    if (s_plain) {
        flockUpdatePlain(prop);
        return;
    }
    FlockAgent* a = agentOf(prop);
    if (!a || gameTicks == 0) return;
    const f32 step = flockDt();
    const u32 tick = flockTick();
    const FlockSpecies& sp = flockSpeciesOf(a);
    f32* p = prop->position;
    const f32 old[3] = {p[0], p[1], p[2]};
    // A search clears the slots first; without one the freed neighbours are dropped, at the
    // latest by the forces that read them (nothing before them reads the slots or frees a
    // prop, but a fading creature's own).
    bool drop = ((static_cast<u32>(a->index) ^ tick) & 7) != 0;
    if (!drop) findNeighbours(a, prop);
    const FlockPropFn species = sp.fn.get();
    if (species == flockSpeciesWatch) speciesWatch(prop, a, sp, step, tick);
    else if (species) species(prop);
    switch (a->state) {
    case FLOCK_FADE:
        if (drop) flockDropFreedNeighbours(a);
        drop = false;
        flockStateFade(prop);
        if (a->prop.get() != prop) return;  // faded out and freed
        break;
    case FLOCK_WANDER: stateWander(prop, a, sp, step); break;
    case FLOCK_ALERT: stateAlert(prop, a, sp, step); break;
    case FLOCK_FLEE: stateFlee(prop, a, sp); break;
    default: break;
    }
    F4 sum = f4(0.0f);
    const u32 mask = a->state >= 0 && a->state < FLOCK_STATES ? g_flockStates[a->state].mask : 0;
    if (mask) applyForces(mask, prop, a, sp, tick, drop, sum);
    else if (drop) flockDropFreedNeighbours(a);
    // The force, then the speed, scaled down to the species' most.
    const f32 maxForce = sp.maxForce, maxSpeed = sp.maxSpeed;
    const f32 s2 = len2(sum);
    if (s2 > maxForce * maxForce) {
        const f32 l = std::sqrt(s2);
        if (l > 0.0f) sum = sum * f4(maxForce / l);
    }
    F4 v = f4(prop->velocity) + sum;
    const f32 v2 = len2(v);
    if (v2 > maxSpeed * maxSpeed) {
        const f32 l = std::sqrt(v2);
        if (l > 0.0f) v = v * f4(maxSpeed / l);
    }
    store3(prop->velocity, v);
    const F4 moved = v * f4(step);
    store3(p, f4(p) + moved);
    f32 move[4];
    put(move, moved);
    flockWobble(prop, sp);
    const f32 m2 = len2(moved);
    if (m2 > 0.0f) {
        const f32 l = std::sqrt(m2), k = step * sp.turnRate;
        if (sp.flags & FLOCK_STEER_PITCH) {
            const f32 y = move[1] / l;
            prop->pitch = turnTowards(prop->pitch, std::fabs(y) <= 1.0f ? std::asin(y) * MATHS_RAD_TO_DEG : 0.0f, k);
        }
        if (sp.flags & FLOCK_STEER_HEADING) prop->yaw = turnTowards(prop->yaw, headingOf(a->index, move[0] / l, move[2] / l), k);
        prop->yaw2 = prop->yaw;
    }
    flockAfterMove(prop, sp, old, move, step);
}

void flockFindNeighbours(PropRecord* prop) {
    if (FlockAgent* a = agentOf(prop)) findNeighbours(a, prop);
}

// ---- Steering behaviours ------------------------------------------------------------------------------
// Each adds its force to sum; a prop without an agent adds nothing. The update hands its
// creature's agent to the forces itself.
namespace {
// A caller's three-float sum, as the forces' lanes.
template <class Force> void onSum(f32* sum, Force force) {
    const f32 s[4] = {sum[0], sum[1], sum[2], 0.0f};
    F4 lanes = f4(s);
    force(lanes);
    store3(sum, lanes);
}
}  // namespace

void flockSeparation(PropRecord* prop, i32 row, f32* sum) {
    if (FlockAgent* a = agentOf(prop)) {
        NeighbourPass n;
        neighbourPass<true, false>(prop, a, false, row, &n);
        onSum(sum, [&](F4& s) { separationOf(n.apart, row, s); });
    }
}
void flockCohesion(PropRecord* prop, i32 row, f32* sum) {
    if (FlockAgent* a = agentOf(prop)) {
        NeighbourPass n;
        neighbourPass<false, true>(prop, a, false, row, &n);
        onSum(sum, [&](F4& s) { forceCohesion(prop, n.sums, row, s); });
    }
}
void flockAlignment(PropRecord* prop, i32 row, f32* sum) {
    if (FlockAgent* a = agentOf(prop)) {
        NeighbourPass n;
        neighbourPass<false, true>(prop, a, false, row, &n);
        onSum(sum, [&](F4& s) { forceAlignment(prop, n.sums, row, s); });
    }
}
void flockAvoidWalls(PropRecord* prop, i32 row, f32* sum) {
    if (FlockAgent* a = agentOf(prop))
        onSum(sum, [&](F4& s) { forceAvoidWalls(prop, a, flockSpeciesOf(a), flockTick(), row, s); });
}
void flockSeek(PropRecord* prop, i32 row, f32* sum) {
    if (const FlockAgent* a = agentOf(prop)) onSum(sum, [&](F4& s) { forceTarget(prop, a, true, row, s); });
}
void flockFlee(PropRecord* prop, i32 row, f32* sum) {
    if (const FlockAgent* a = agentOf(prop)) onSum(sum, [&](F4& s) { forceTarget(prop, a, false, row, s); });
}

// ---- Species and states ----------------------------------------------------------------------------------
u32 flockFindThreat(PropRecord* prop) {
    const FlockAgent* a = agentOf(prop);
    return a ? findThreat(prop, flockSpeciesOf(a)) : FLOCK_NO_EVENT;
}

void flockSpeciesWatch(PropRecord* prop) {
    if (FlockAgent* a = agentOf(prop)) speciesWatch(prop, a, flockSpeciesOf(a), flockDt(), flockTick());
}

void flockStateFade(PropRecord* prop) {
    FlockAgent* a = agentOf(prop);
    if (!a) return;
    a->stateTimer -= flockDt();
    if (a->stateTimer > 0.0f) {
        if (prop->model) obSetInstanceDrawModes(prop->model.get(), 15, 0, 4, static_cast<i32>(a->stateTimer * 0.2f * 127.0f));
        return;
    }
    a->prop = nullptr;
    prop->ext = nullptr;
    propFree(prop);
}

void flockStateWander(PropRecord* prop) {
    if (FlockAgent* a = agentOf(prop)) stateWander(prop, a, flockSpeciesOf(a), flockDt());
}
void flockStateAlert(PropRecord* prop) {
    if (FlockAgent* a = agentOf(prop)) stateAlert(prop, a, flockSpeciesOf(a), flockDt());
}
void flockStateFlee(PropRecord* prop) {
    if (FlockAgent* a = agentOf(prop)) stateFlee(prop, a, flockSpeciesOf(a));
}

// The creature's box, as a sphere of its widest half extent, swept along its velocity through
// the room geometry: the velocity loses what runs into the wall met and an overlap pushes the
// creature out a little each frame. The world answers a sweep with hit flags only, so the
// sweep is the centre's ray, lengthened by the radius.
void flockCollideWorld(PropRecord* prop, f32 step) {
    f32* v = prop->velocity;
    const f32 speed = std::sqrt(flockLen2(v));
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
