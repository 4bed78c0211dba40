// Doors (objects of type 4): the door record, its flags and kinds, the type registration and
// what level code, characters and scripts ask of doors.
#pragma once
#include "core/types.h"

#include <cstddef>

struct PropRecord;

constexpr u32 PROP_TYPE_DOOR_OBJECT = 4;
constexpr i32 DOOR_POOL_SIZE = 45;

// The door flags, bit 0 first.
constexpr u32 DOOR_STARTOPEN = 1u << 0;
constexpr u32 DOOR_LOCKED = 1u << 1;
constexpr u32 DOOR_NOBACKLOCK = 1u << 2;
constexpr u32 DOOR_NOFRONTLOCK = 1u << 3;
constexpr u32 DOOR_DISABLEDBYALARM = 1u << 4;
constexpr u32 DOOR_HASBUTTON = 1u << 5;
constexpr u32 DOOR_Q7_KNOWBUTTON = 1u << 6;
constexpr u32 DOOR_AI_ALWAYSOPEN = 1u << 7;
constexpr u32 DOOR_Q7_PLAYERONLY = 1u << 8;
constexpr u32 DOOR_AI_NEVEROPEN = 1u << 9;
constexpr u32 DOOR_AUTOOPEN = 1u << 10;
constexpr u32 DOOR_PUSHOPEN = 1u << 11;
constexpr u32 DOOR_Q7_HASSPRING = 1u << 12;
constexpr u32 DOOR_SLAMSHUT = 1u << 13;
constexpr u32 DOOR_STAYOPEN = 1u << 14;
constexpr u32 DOOR_LOCKWHENSHUT = 1u << 15;
constexpr u32 DOOR_SIMPLEMOVEMENT = 1u << 16;
constexpr u32 DOOR_BIDIRECTIONAL = 1u << 17;
constexpr u32 DOOR_NOAUTO = 1u << 18;
constexpr u32 DOOR_NOHUDMESSAGES = 1u << 19;
constexpr u32 DOOR_SFXMOVEANDSTOP = 1u << 20;
constexpr u32 DOOR_DISABLED = 1u << 21;
constexpr u32 DOOR_GEOMETRYCOLLISIONS = 1u << 22;
constexpr u32 DOOR_NOBOTTLENECK = 1u << 23;
constexpr u32 DOOR_NOCHRINTERACTION = 1u << 24;
constexpr u32 DOOR_ROOMSFROMLINKS = 1u << 25;
constexpr u32 DOOR_NOMANUALACTIVATE = 1u << 26;
constexpr u32 DOOR_ACTIVATEDTHISFRAME = 1u << 27;
constexpr u32 DOOR_LEFTHAND = 1u << 28;
constexpr u32 DOOR_GRABBED = 1u << 29;
constexpr u32 DOOR_JUSTUNLOCKED = 1u << 30;
constexpr u32 DOOR_OPENAWAY = 1u << 31;
// The flags' names as the debug view shows them, bit 0 first.
extern const char* const g_doorFlagNames[32];

// States.
constexpr i32 DOOR_CLOSED = 0;
constexpr i32 DOOR_OPENING = 1;
constexpr i32 DOOR_OPEN = 2;
constexpr i32 DOOR_CLOSING = 3;

// Kinds with rules of their own.
constexpr i32 DOOR_KIND_PUSH = 7;
constexpr i32 DOOR_KIND_DOUBLE_SLIDE = 8;
constexpr i32 DOOR_KIND_ANIMATED = 19;
constexpr i32 DOOR_KIND_HELD = 20;
constexpr i32 DOOR_KIND_VENT = 22;
constexpr i32 DOOR_KIND_DUMMY = 23;

typedef f32 (*DoorSpeedFn)(PropRecord* prop, f32 fraction, f32 max);

struct DoorRecord {
    u32 prop;              // handle of the door's object
    u32 linkId;            // the door's id for level code
    i32 kind;              // 0..24
    u32 flags;             // DOOR_*
    u32 extra;             // bit 0: no unlock click on held doors
    i32 state;             // DOOR_CLOSED .. DOOR_CLOSING
    f32 slideAngle;        // degrees
    f32 openTime;          // seconds before an open door closes itself
    i32 timer;             // ticks in the current state
    f32 fraction;          // 0 closed .. target; radians for held doors; -1..1 for push doors
    u32 word10;
    f32 extent;            // distance or degrees at fraction 1
    f32 maxSpeed;          // fraction per second (held doors: radians per tick)
    f32 minSpeed;
    f32 speed;
    f32 accelTime;         // seconds from min to max speed
    f32 brake;
    i32 link;              // pad link the door sits on, -1 none
    i32 pad;               // pad index, -1 none
    f32 autoRange;         // half width of the auto-open square; swing width of push doors
    u32 user;              // handle of the character who last opened it
    u32 userValue;
    i32 portal;            // -1 none
    f32 pushAccel;         // last spring acceleration of a push door
    i32 openSound;
    i32 soundB;
    i32 closeSound;
    f32 soundRange;
    f32 target;            // fraction the current move goes to
    i32 keyId;
    i32 animId;            // kind 19
    u32 word31;
    i32 loopHandle;        // moving sound voice, -1 none
    i32 loopKey;
    u32 word34;
    Fn32<DoorSpeedFn> speedFn;
    u32 holder;            // handle of the character holding or pushing it
    i32 switchId;
    i32 lockedText;        // 0 none
    Ptr32<void> alarmZones[2];
    f32 soundDelay;        // -FLT_MAX: the open sound at the start
    i32 lastUse;           // tick of the last push on a held door
    f32 value;
};
static_assert(sizeof(DoorRecord) == 176);
static_assert(offsetof(DoorRecord, fraction) == 9 * 4);
static_assert(offsetof(DoorRecord, link) == 17 * 4);
static_assert(offsetof(DoorRecord, portal) == 22 * 4);
static_assert(offsetof(DoorRecord, target) == 28 * 4);
static_assert(offsetof(DoorRecord, holder) == 36 * 4);
static_assert(offsetof(DoorRecord, value) == 43 * 4);

// What a door placement passes to the create handler.
struct DoorCreateArg {
    const void* row;       // the 124-byte door row
    u32 override;          // non-zero replaces the row's flags
};

void doorMake();
void doorInstallBehaviour(PropRecord* prop, i32 arg);  // create entry 2
void doorPoolAlloc();      // prop reset: the 45 records from level memory
void doorPoolReset();      // restart: records, count and the message tick cleared
i32 doorCount();
DoorRecord* doorGetByIndex(i32 i);                     // null outside the records in use
DoorRecord* doorOf(const PropRecord* prop);            // the door record of a door object, or null

u32 doorCreate(PropRecord* prop, uptr arg);            // type slot 0; arg: DoorCreateArg*
u32 doorBuildMatrix(PropRecord* prop, uptr arg);       // type slot 2
u32 doorUpdateHandler(PropRecord* prop, uptr arg);     // type slot 3
void doorUpdate(PropRecord* prop);

void doorOpen(PropRecord* prop, i32 withSound);
void doorOpenTo(PropRecord* prop, f32 target, i32 withSound);
void doorClose(PropRecord* prop);
void doorCloseTo(PropRecord* prop, f32 target);
i32 doorActivate(PropRecord* prop, PropRecord* chrProp);  // 1 opened or moved, 0 refused
void doorUseCallback(PropRecord* prop, i32 chrHandle);    // per-prop use slot
i32 doorIsLockedFor(PropRecord* prop, PropRecord* chrProp);  // 0 free, 1 locked, 2 disabled by alarm
bool doorHasKey(PropRecord* prop, PropRecord* chrProp);
void doorSetFlags(PropRecord* prop, u32 mask);
void doorClearFlags(PropRecord* prop, u32 mask);
DoorRecord* doorFindById(u32 linkId);
PropRecord* doorGetPropById(u32 linkId);
bool doorIsOpen(PropRecord* prop);
bool doorIsClosed(PropRecord* prop);
bool doorIsShut(PropRecord* prop);
bool doorCanPeek(PropRecord* prop, i32 mode);
void doorReleaseHolder(DoorRecord* door);
void doorSetLockedText(PropRecord* prop, i32 textId);
f32 doorDefaultSpeed(PropRecord* prop, f32 fraction, f32 max);
void doorDebugDraw();
u32 doorGetFlags(const DoorRecord* door);
PropRecord* doorGetObject(const DoorRecord* door);

// The debug switch that opens every door for players.
extern bool g_doorDebugOpenAll;
