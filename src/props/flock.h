// Flocking creatures: small ambient props that steer themselves with weighted steering
// behaviours (separation, cohesion, alignment, wall avoidance, seek, flee), wander between
// targets, watch a noticeable event and flee from it.
#pragma once
#include "core/types.h"

struct PropRecord;

constexpr i32 FLOCK_POOL = 40;
constexpr i32 FLOCK_SPECIES = 3;
constexpr i32 FLOCK_BEHAVIOURS = 6;
constexpr i32 FLOCK_STATES = 9;

enum FlockState : i32 {
    FLOCK_FADE = 0, FLOCK_START = 1, FLOCK_THREAT_LOST = 2, FLOCK_WANDER = 3, FLOCK_FLOCK = 4,
    FLOCK_ALERT = 5, FLOCK_WALLS = 6, FLOCK_FLEE = 7, FLOCK_SEEK = 8,
};

struct FlockAgent {                  // 22 words
    Ptr32<PropRecord> prop;
    i32 index;                       // position in the pool: the phase of the every-eighth-tick work
    i32 state;
    i32 species;
    f32 wallNormal[3];
    f32 probePoint[3];
    f32 target[3];
    f32 stateTimer;                  // seconds
    f32 idleTimer;                   // seconds
    u32 watched;                     // event handle, 0xFFFFFFFF none
    u32 word16;
    u32 word17;                      // cleared on every state change
    Ptr32<PropRecord> neighbours[4];
};
static_assert(sizeof(FlockAgent) == 88);

typedef void (*FlockPropFn)(PropRecord* prop);
typedef void (*FlockForceFn)(PropRecord* prop, i32 row, f32* sum);

constexpr u32 FLOCK_STEER_PITCH = 0x1, FLOCK_STEER_HEADING = 0x2, FLOCK_STEER_ROLL = 0x4, FLOCK_ON_FLOOR = 0x8,
              FLOCK_WOBBLE = 0x10, FLOCK_COLLIDES = 0x20;

struct FlockSpecies {                // 9 words
    u32 flags;
    f32 weights[3];                  // axis weights for distances to events and targets
    f32 maxSpeed;                    // units per second
    f32 maxForce;                    // per frame
    f32 turnRate;
    f32 friction;
    Fn32<FlockPropFn> fn;
};
static_assert(sizeof(FlockSpecies) == 36);

struct FlockBehaviourRow {
    f32 weight, inner, outer;
    Fn32<FlockForceFn> fn;
};
struct FlockStateRow {
    u32 mask;                        // bit i enables behaviour row i
    u32 word;                        // not read
    Fn32<FlockPropFn> fn;
};

extern const FlockSpecies g_flockSpecies[FLOCK_SPECIES];
extern const FlockBehaviourRow g_flockBehaviours[FLOCK_BEHAVIOURS];
extern const FlockStateRow g_flockStates[FLOCK_STATES];

void flockPoolAlloc();               // the start of a level: the pool from level memory
void flockPoolReset();               // prop restart: the pool and its count cleared
// Makes a prop a creature of the row's species (row word 9); false when the pool is full.
bool flockCreate(PropRecord* prop, const void* row);
i32 flockSetState(PropRecord* prop, i32 state);
void flockUpdate(PropRecord* prop, i32 arg);
FlockAgent* flockAgentOf(const PropRecord* prop);  // null for a prop without an agent
i32 flockCount();
FlockAgent* flockAgentAt(i32 index);               // null outside the agents handed out
void flockPreloadGroup(const void* row);
// On: the update calls each force through its behaviour row's function, as outside callers
// do (tests compare the update's own calls against it).
void flockSetTableForces(bool on);
// On: the update runs as the rules read, one neighbour and one rule at a time (tests hold
// the quick update against it).
void flockSetPlainForTests(bool plain);
// Places one creature for every flock row of the level (row words 1 flags, 2 definition,
// 3-5 position, 6 yaw, 9 species).
void flockPlaceGroups();

void flockFindNeighbours(PropRecord* prop);
void flockSeparation(PropRecord* prop, i32 row, f32* sum);
void flockCohesion(PropRecord* prop, i32 row, f32* sum);
void flockAlignment(PropRecord* prop, i32 row, f32* sum);
void flockAvoidWalls(PropRecord* prop, i32 row, f32* sum);
void flockSeek(PropRecord* prop, i32 row, f32* sum);
void flockFlee(PropRecord* prop, i32 row, f32* sum);
void flockSpeciesWatch(PropRecord* prop);
u32 flockFindThreat(PropRecord* prop);  // 0xFFFFFFFF none
void flockStateFade(PropRecord* prop);
void flockStateWander(PropRecord* prop);
void flockStateAlert(PropRecord* prop);
void flockStateFlee(PropRecord* prop);
void flockCollideWorld(PropRecord* prop, f32 dt);
