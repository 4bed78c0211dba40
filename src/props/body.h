// Bodies (objects of type 4096): a dead character's model lying in the world, placed by level
// code or left by a death; they fall and land, may be carried, fade when the level has too
// many, and are kept at checkpoints. Also the pose double (type 0x100000).
#pragma once
#include "core/types.h"

struct PropRecord;
struct SaveContext;
struct Vector3;

constexpr u32 BODY_PROP_TYPE = 0x1000;
constexpr u32 BODY_DOUBLE_PROP_TYPE = 0x100000;
constexpr i32 BODY_SLOTS = 10;

// Body flags (record word 1).
constexpr u32 BODY_KEPT = 0x2;         // no ageing
constexpr u32 BODY_PERMANENT = 0x4;    // never expires, never recycled
constexpr u32 BODY_PUT_DOWN = 0x8;     // starts in put-down state 4 without floor alignment
constexpr u32 BODY_ROOT_START = 0x10;  // start at the root key of the start animation
constexpr u32 BODY_QUIET = 0x20;       // no noticeable event at creation
constexpr u32 BODY_EVENT_DONE = 0x40;  // an event was posted (or is not wanted)
constexpr u32 BODY_MARKED = 0x80;
constexpr u32 BODY_MAY_EXPIRE = 0x100; // may expire after lying still
constexpr u32 BODY_SAVED = 0x200;      // saved at checkpoints
constexpr u32 BODY_NO_PROP_FLAG = 0x400;
constexpr u32 BODY_NEVER_SAVED = 0x800;

// Drop states and flags.
constexpr i32 BODY_LYING = 0, BODY_PICKED_UP = 1, BODY_CARRIED = 2, BODY_PUTTING_DOWN = 3, BODY_PUT_DOWN_ANIM = 4,
              BODY_PUT_DOWN_STILL = 5, BODY_RAGDOLL = 6;
constexpr u32 BODY_DROP_NO_FALL = 0x1, BODY_DROP_FIRST_FLOOR = 0x2, BODY_DROP_NO_FLOOR = 0x4, BODY_DROP_TK_JOINT = 0x1000;

struct BodyDropRecord {            // 15 words
    f32 animScale;
    u32 word1;
    i32 state;                     // BODY_LYING ...
    u32 flags;                     // BODY_DROP_*
    f32 stillSeconds;              // ragdoll
    f32 vspeed;                    // per tick, down negative
    f32 word6;
    f32 turnRate;                  // degrees over one play of the animation
    f32 turnLeft;                  // degrees
    Ptr32<PropRecord> carrier;
    f32 carry[3];                  // target, then the offset still to move
    i32 fallVariant;               // 0: 346 then 348, 1: 347 then 349
    i32 dropCode;                  // class x 256 + id, -1 none
};
static_assert(sizeof(BodyDropRecord) == 60);

struct BodyRecord {                // 33 words, the prop's type extension
    u32 word0;
    u32 flags;                     // BODY_*
    i32 kind;                      // 8 for characters
    u32 words3[2];
    f32 modelScale;
    f32 age;                       // seconds, counted while BODY_KEPT is clear
    f32 word7;
    f32 fadeStart, fadeSeconds;
    u32 spansRooms;
    u32 word11, word12, word13;
    i32 spawnWord0;                // -1 without a spawn definition
    u32 stamp;                     // game ticks
    u32 ragdoll;                   // handle, 0 none
    BodyDropRecord drop;
    f32 stillSeconds;              // lying still with BODY_MAY_EXPIRE
};
static_assert(sizeof(BodyRecord) == 132);

void bodyInit();   // the free handlers of both types
void bodyMake();   // the start-up list's step: bodyInit
void bodyReset();  // the registry, its cursor and the level's limit
i32 bodyGetLimit();

PropRecord* bodyCreate(i32 def, i32 anim, const Vector3* pos, f32 ax, f32 heading, f32 az, u32 flags, PropRecord* source,
                       i32 kind, u32 handle);
PropRecord* bodyCreateFromProp(PropRecord* prop);
PropRecord* bodyCreateEx(i32 def, i32 anim, u32 instanceFlags, const Vector3* pos, f32 ax, f32 heading, f32 az, u32 flags,
                         PropRecord* source, i32 kind, u32 mayExpire, u32 handle);
PropRecord* bodyCreateAtPad(i32 padId, i32 def, i32 anim, u32 instanceFlags, u32 mayExpire);
PropRecord* bodyCreateAtAnimRoot(i32 def, i32 anim, u32 instanceFlags, u32 mayExpire);

i32 bodyAllocSlot();
i32 bodyPickVictim(i32 exclude);
bool bodyIsFree(PropRecord* body);
bool bodyIsActive(PropRecord* body);
// A body animates outside script cutscenes, and during one only when the cutscene owns it.
bool bodyMayAnimate(PropRecord* body);
BodyRecord* bodyOf(const PropRecord* prop);
BodyDropRecord* bodyGetDropRecord(PropRecord* prop);
PropRecord* bodySlot(i32 slot);
PropRecord* bodyFindNearest(const Vector3* pos, f32 radius);
f32 bodyAnimHeadingDelta(i32 animA, i32 animB);
i32 bodyPickLyingPose(PropRecord* prop);
i32 bodyLyingPoseWithDelta(PropRecord* prop, f32* outDelta);

void bodyStartRagdoll(PropRecord* prop);
void bodyStartRemoval(PropRecord* prop);
void bodyExpireAll();

void bodyUpdate(PropRecord* prop, i32 arg);  // per-prop slot 3
void bodyStateUpdate(PropRecord* prop);
void bodyFallUpdate(PropRecord* prop);
void bodyAlignToFloor(PropRecord* prop, i32 smooth);
void bodyReleaseDrop(PropRecord* prop);
void bodyRagdollUpdate(PropRecord* prop);
void bodyRefreshPose(PropRecord* prop);

u32 bodyOnFree(PropRecord* prop, uptr arg);        // type slot 1
PropRecord* bodyCreateDouble(PropRecord* source);
u32 bodyDoubleOnFree(PropRecord* prop, uptr arg);  // type slot 1 of the double
void bodyDoubleTick(PropRecord* prop, i32 arg);    // per-prop slot 4

// Checkpoints: a count, then each saved body's 42-byte record.
void bodySaveAll(SaveContext* ctx);
void bodySaveOne(SaveContext* ctx, PropRecord* prop);
