// Flocking creatures inside the module: the pool, the small shared helpers, and the plain
// update, one creature and one rule at a time, that the tests hold the quick update against.
#pragma once
#include "bg/bg.h"
#include "core/maths.h"
#include "core/rand.h"
#include "core/time.h"
#include "props/flock.h"
#include "props/prop.h"
#include "world/floor.h"

#include <cmath>

extern FlockAgent* g_flockPool;
extern i32 g_flockCount;

constexpr u32 FLOCK_NO_EVENT = 0xFFFFFFFFu;

inline f32 flockRand01() { return static_cast<f32>(static_cast<f64>(randNext()) / 4294967296.0); }
inline f32 flockDt() { return static_cast<f32>(gameTicks) / 60.0f; }
inline u32 flockTick() { return gameLevelTicks; }

inline f32 flockLen2(const f32* v) { return v[0] * v[0] + v[1] * v[1] + v[2] * v[2]; }
inline void flockScaleTo(f32* v, f32 length) {
    const f32 l = std::sqrt(flockLen2(v));
    if (l > 0.0f)
        for (i32 k = 0; k < 3; ++k) v[k] *= length / l;
}

inline const FlockSpecies& flockSpeciesOf(const FlockAgent* a) {
    const i32 s = a->species >= 0 && a->species < FLOCK_SPECIES ? a->species : 0;
    return g_flockSpecies[s];
}

// The squared distance from the creature to a point, each axis weighted by the species.
inline f32 flockWeightedDist2(const FlockSpecies& sp, const f32* from, const f32* to) {
    f32 d = 0.0f;
    for (i32 k = 0; k < 3; ++k) {
        const f32 w = (from[k] - to[k]) * sp.weights[k];
        d += w * w;
    }
    return d;
}

// The agent of a creature's prop, null for any other prop: every service looks it up.
inline FlockAgent* flockAgentFor(const PropRecord* prop) {
    if (!prop || !g_flockPool) return nullptr;
    FlockAgent* a = static_cast<FlockAgent*>(prop->ext.get());
    return a >= g_flockPool && a < g_flockPool + g_flockCount && a->prop.get() == prop ? a : nullptr;
}

// Steps the quick and the plain update share.
void flockProbeWalls(PropRecord* prop, FlockAgent* a, const FlockSpecies& sp);
void flockWanderNewTarget(PropRecord* prop, FlockAgent* a, const FlockSpecies& sp);

// After the move: the room along it, the world collision and the floor.
inline void flockAfterMove(PropRecord* prop, const FlockSpecies& sp, const f32* old, const f32* move, f32 step) {
    if (prop->position[0] != old[0] || prop->position[1] != old[1] || prop->position[2] != old[2]) {
        const Vector3 from = {old[0], old[1], old[2]};
        const Vector3 d = {move[0], move[1], move[2]};
        const i32 room = bgFindRoomAlongSegment(&from, prop->room, &d, 0);
        if (room >= 1 && room <= 273) prop->room = room;
        if (sp.flags & FLOCK_COLLIDES) flockCollideWorld(prop, step);
    }
    if (!(sp.flags & FLOCK_ON_FLOOR)) return;
    f32* v = prop->velocity;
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

inline void flockDropFreedNeighbours(FlockAgent* a) {
    for (Ptr32<PropRecord>& n : a->neighbours)
        if (n && (n->flags & PROP_FLAG_FREE)) n = nullptr;
}

inline void flockWobble(PropRecord* prop, const FlockSpecies& sp) {
    if (!(sp.flags & FLOCK_WOBBLE)) return;
    const f32* v = prop->velocity;
    const f32 r = 0.18f * std::sin(0.001f * static_cast<f32>(flockTick()) * (v[0] * v[0] + v[2] * v[2]));
    prop->roll = r * MATHS_RAD_TO_DEG;
}


// The least d2 whose root reaches b (sqrt(d2) < b exactly when d2 < it) and the greatest d2
// whose root stays within a (sqrt(d2) > a exactly when d2 > it), for d2 >= 0 or NaN.
f32 flockRootReachesSq(f32 b);
f32 flockRootWithinSq(f32 a);

// The update as the rules read, for the tests.
void flockUpdatePlain(PropRecord* prop);
