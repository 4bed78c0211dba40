// Flocking creatures inside the module: the pool, the small shared helpers, and the plain
// update, one creature and one rule at a time, that the tests hold the quick update against.
#pragma once
#include "core/rand.h"
#include "core/time.h"
#include "props/flock.h"
#include "props/prop.h"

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
void flockDropFreedNeighbours(FlockAgent* a);
void flockWobble(PropRecord* prop, const FlockSpecies& sp);
// After the move: the room along it, the world collision and the floor.
void flockAfterMove(PropRecord* prop, const FlockSpecies& sp, const f32* old, const f32* move, f32 step);

// The least d2 whose root reaches b (sqrt(d2) < b exactly when d2 < it) and the greatest d2
// whose root stays within a (sqrt(d2) > a exactly when d2 > it), for d2 >= 0 or NaN.
f32 flockRootReachesSq(f32 b);
f32 flockRootWithinSq(f32 a);

// The update as the rules read, for the tests.
void flockUpdatePlain(PropRecord* prop);
