// Watchers (objects of type 512): wall-mounted cameras with a turning head. Each has a
// 33-word extension record in a pool of 32, taken in creation order; the head's angles are
// relative to the object and kept within the placement's limits. States: 0 off (rests at
// `pitchMax`), 1 broken, 2 disabled by a power, 3 active (sweeps between its yaw limits),
// 4 steered from a terminal screen.
#pragma once
#include "core/types.h"

#include <cstddef>

struct PropRecord;
struct Vector3;

constexpr u32 PROP_TYPE_WATCHER = 512;
constexpr i32 WATCHER_POOL = 32;

constexpr i32 WATCHER_OFF = 0, WATCHER_BROKEN = 1, WATCHER_DISABLED = 2, WATCHER_ACTIVE = 3,
              WATCHER_STEERED = 4;

// watchFlags (placement word 3).
constexpr u32 WATCHER_ARMED = 0x1;         // fires: its shots count as the player's for near misses
constexpr u32 WATCHER_LOOK_POINT = 0x2;    // has a look point and an alarm link
constexpr u32 WATCHER_POSE_PART = 0x4;     // model part bit 0x100 only while the pose is built
constexpr u32 WATCHER_STARTS_OFF = 0x80;
constexpr u32 WATCHER_NEVER_TARGETS = 0x2000;

struct WatcherRecord {
    Ptr32<PropRecord> prop;
    u32 id;                     // from the placement (also its level tag)
    u32 watchFlags;             // WATCHER_*
    Ptr32<PropRecord> holder;   // the character that looks through it from a console, or null
    i32 state;                  // WATCHER_OFF..WATCHER_STEERED
    f32 homePitch, homeYaw;     // towards the placement's aim point, degrees
    f32 pitch, yaw;             // current head angles relative to the object, degrees
    f32 pitchSpeed, yawSpeed;   // degrees per tick
    f32 pitchMin, pitchMax;     // pitchMax is also the resting pitch when off
    f32 yawMin, yawMax;         // the sweep's limits
    f32 sweepSpeed;             // signed; the sweep turns by 5 x sweepSpeed a tick
    f32 rangeMax;
    Ptr32<PropRecord> target;
    i32 lookRoom;
    f32 alarmDelay;             // seconds a hostile target must stay seen
    u32 word20;
    i32 alarmLink;              // -1 none
    f32 rangeMin;
    f32 coneYaw, conePitch;     // half-angles of the view cone, degrees
    i32 seenTicks;
    u32 timerOn;
    f32 timerSeconds;
    u32 word28;
    u32 spottedFn;              // level callback words as placed
    u32 rateFn;
    u32 word31;
    i32 blinkTicks;
};
static_assert(sizeof(WatcherRecord) == 33 * 4);
static_assert(offsetof(WatcherRecord, state) == 4 * 4);
static_assert(offsetof(WatcherRecord, yawMin) == 13 * 4);
static_assert(offsetof(WatcherRecord, blinkTicks) == 32 * 4);

// Start-up: registers type 512's create and late-tick handlers.
void propType512Make();
void propWatcherReset();    // prop reset
void propWatcherRestart();  // prop restart: pool cleared, count 0
void propWatcherPreload(const void* row);
// args: {placement row (25 words), alarm link, saved state or null}.
PropRecord* propWatcherCreate(const void* args, const f32* position, f32 yaw, u32 fixedHandle = 0);

WatcherRecord* propWatcherOf(const PropRecord* prop);  // null unless a pool record's object
i32 propWatcherCount();
WatcherRecord* propWatcherGetByIndex(i32 i);
PropRecord* propWatcherFindById(u32 id);
PropRecord* propWatcherHeldBy(const PropRecord* chrProp);  // the watcher a character looks through

// The state queries take the extension record. A record outside the pool (a terminal screen's
// camera the level does not hold) keeps only its state number.
i32 propWatcherGetState(void* watcher);
void propWatcherSetState(void* watcher, i32 state, u32 notify);
u32 propWatcherIsOn(void* watcher);       // active or steered
u32 propWatcherIsAlerted(void* watcher);  // states 1 and 2
bool propWatcherIsOff(const PropRecord* prop);
bool propWatcherIsDisabled(const PropRecord* prop);  // broken or disabled
void propWatcherSwitchOff(PropRecord* watcher, i32 force = 0);
void propWatcherSwitchOn(PropRecord* watcher, i32 force = 0);
void propWatcherStartState(WatcherRecord* w);
void propWatcherBreak(PropRecord* prop, i32 silent);
void propWatcherRestore(PropRecord* prop, i32 savedState);
PropRecord* propWatcherObject(void* watcher);  // the object of the record, or null
// The head's pivot through the object's angles, plus its position.
void propWatcherEye(const PropRecord* prop, f32 out[3]);
// With WATCHER_LOOK_POINT: the lens (the second point of the model's first part) where the
// turned head holds it, in the world; false and `out` untouched otherwise.
bool propWatcherLookPoint(const PropRecord* prop, f32 out[3]);

// What the cameras look through. The watchers are the objects with a lens: its world point
// (false for an object without one) and the two angles the view adds to the object's own
// (the head's pitch and yaw; 0 for other objects).
bool propLensPoint(const PropRecord* prop, Vector3* out);
void propLensAngles(const PropRecord* prop, f32* pitch, f32* yaw);
