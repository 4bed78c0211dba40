// Projectiles: the record pool with its three classes, the type table, creation, flight and
// hit tests, type set-ups and impact alerts, and the level hooks and passes.
#pragma once
#include "core/maths.h"
#include "core/types.h"
#include "model/obhit.h"

struct ChrRecord;
struct FxObject;
struct PropRecord;
struct ProjectileRecord;

constexpr i32 SHOT_POOL_SIZE = 70;
constexpr i32 SHOT_CLASSES = 3;
constexpr i32 SHOT_TYPES = 55;
constexpr i32 SHOT_FX_SLOTS = 15;
constexpr i32 SHOT_NO_ROOM = 273;            // room not looked up yet
constexpr i32 SHOT_TYPE_EXPLOSION = 23;
constexpr i32 SHOT_TYPE_KNIFE = 44;

// Flag bits of ProjectileRecord::flags (the type's defaults ORed with the creator's bits).
constexpr u32 SHOT_FLAG_MULTI_IMPACT = 0x2;
constexpr u32 SHOT_FLAG_FIXED_SCALE = 0x4;
constexpr u32 SHOT_FLAG_LIGHT = 0x8;
constexpr u32 SHOT_FLAG_WIDE_EXCLUDE = 0x10;
constexpr u32 SHOT_FLAG_CONTINUOUS = 0x20;
constexpr u32 SHOT_FLAG_SILENT_IMPACT = 0x40;
constexpr u32 SHOT_FLAG_HITS_OWNER = 0x100;
constexpr u32 SHOT_FLAG_DEVICE = 0x200;
constexpr u32 SHOT_FLAG_FIRE = 0x800;
constexpr u32 SHOT_FLAG_STEP_OPTION4 = 0x1000;
constexpr u32 SHOT_FLAG_HOMING = 0x2000;
constexpr u32 SHOT_FLAG_AIM_MODE1 = 0x4000;
constexpr u32 SHOT_FLAG_AIM_MODE2 = 0x8000;
constexpr u32 SHOT_FLAG_HARMLESS = 0x20000;
constexpr u32 SHOT_FLAG_NO_DUST = 0x40000;
constexpr u32 SHOT_FLAG_NO_HIT_STAT = 0x80000;
constexpr u32 SHOT_FLAG_PASS_CHRS = 0x400000;

// Fire sources (ProjectileRecord::fireSource).
constexpr i32 SHOT_SOURCE_PLAYER_GUN = 1;
constexpr i32 SHOT_SOURCE_ENEMY_GUN = 2;

typedef void (*ShotHandlerFn)(ProjectileRecord* record);

struct ProjectileRecord {                   // 448 bytes
    i32 type;                               // row of the type table, -1 free
    i32 kind;                               // explosions: the explosion kind
    i32 weaponId;                           // damage type of the firing gun, -1 none
    u32 flags;                              // SHOT_FLAG_*
    i32 chainPrev;                          // toward the chain front, -1 none
    i32 chainNext;                          // toward the chain back, -1 none
    u16 updated;                            // 1 once the early tick has run it: only then drawn
    u16 pad26;
    Vector3 pos;
    Vector3 origin;                         // traced from (a gun's aim origin)
    Vector3 prevPos;
    Vector3 vel;                            // units per tick
    Vector3 startVel;
    f32 speed;
    f32 spin[3];
    f32 age;                                // seconds
    Ptr32<PropRecord> hitObject;            // explosions: the object that exploded
    f32 stuckTime;
    Ptr32<PropRecord> attachedProp;         // freed with the record
    Ptr32<FxObject> fx[SHOT_FX_SLOTS];      // owned effect objects (the pool nulls a slot it takes)
    i32 room;                               // SHOT_NO_ROOM until looked up
    f32 travelSq;                           // sum of the squared step lengths
    f32 damageScale;
    i32 damageStep;
    i32 fireSource;                         // SHOT_SOURCE_*, other creators' values; -1 cleared
    Ptr32<ChrRecord> ownerChr;
    Ptr32<PropRecord> ownerObj;
    Ptr32<PropRecord> sourceObj;            // credited with the damage
    Vector3 hitPoint;                       // of the level-geometry look-ahead
    Vector3 hitNormal;
    Ptr32<PropRecord> modelHit;             // the room object the look-ahead hit, null none
    ModelHitRecord lastHit;
    u32 fromSource;                         // 1: the next hit test traces from the firer first
    u32 keepAlive;                          // continuous shots: refreshed by the firer each frame
    Fn32<ShotHandlerFn> onRelease;          // once, when the record is released or recycled
    Ptr32<PropRecord> stuckTo;
    i32 stuckPart;                          // -1 none
    Vector3 stuckLocal[2];
    i32 state;
    f32 fuse;                               // seconds
    Vector3 dir;
    Ptr32<PropRecord> subProp[2];           // freed with the record
    f32 restHeight;
    i32 bounceCount;
    Ptr32<PropRecord> target;
    Vector3 aimPoint;
    i32 countdown;
    i32 loopSound;                          // SoundHandle, -1 none
    i32 counter;
    f32 strength;
    i32 causeType;
    Vector3 side;
    Vector3 up;
    f32 phase;
    f32 work[5];
    u32 extra;                              // last argument of a gun shot
    f32 intensity;
    Ptr32<u32> backLink;                    // set to 0 when the record is released
};
static_assert(sizeof(ProjectileRecord) == 448);
static_assert(offsetof(ProjectileRecord, updated) == 24);
static_assert(offsetof(ProjectileRecord, pos) == 28);
static_assert(offsetof(ProjectileRecord, origin) == 40);
static_assert(offsetof(ProjectileRecord, prevPos) == 52);
static_assert(offsetof(ProjectileRecord, vel) == 64);
static_assert(offsetof(ProjectileRecord, speed) == 88);
static_assert(offsetof(ProjectileRecord, age) == 104);
static_assert(offsetof(ProjectileRecord, hitObject) == 108);
static_assert(offsetof(ProjectileRecord, attachedProp) == 116);
static_assert(offsetof(ProjectileRecord, fx) == 120);
static_assert(offsetof(ProjectileRecord, room) == 180);
static_assert(offsetof(ProjectileRecord, travelSq) == 184);
static_assert(offsetof(ProjectileRecord, damageScale) == 188);
static_assert(offsetof(ProjectileRecord, fireSource) == 196);
static_assert(offsetof(ProjectileRecord, ownerChr) == 200);
static_assert(offsetof(ProjectileRecord, ownerObj) == 204);
static_assert(offsetof(ProjectileRecord, sourceObj) == 208);
static_assert(offsetof(ProjectileRecord, hitPoint) == 212);
static_assert(offsetof(ProjectileRecord, modelHit) == 236);
static_assert(offsetof(ProjectileRecord, lastHit) == 240);
static_assert(offsetof(ProjectileRecord, keepAlive) == 276);
static_assert(offsetof(ProjectileRecord, onRelease) == 280);
static_assert(offsetof(ProjectileRecord, stuckTo) == 284);
static_assert(offsetof(ProjectileRecord, stuckLocal) == 292);
static_assert(offsetof(ProjectileRecord, fuse) == 320);
static_assert(offsetof(ProjectileRecord, subProp) == 336);
static_assert(offsetof(ProjectileRecord, target) == 352);
static_assert(offsetof(ProjectileRecord, aimPoint) == 356);
static_assert(offsetof(ProjectileRecord, loopSound) == 372);
static_assert(offsetof(ProjectileRecord, causeType) == 384);
static_assert(offsetof(ProjectileRecord, work) == 416);
static_assert(offsetof(ProjectileRecord, extra) == 436);
static_assert(offsetof(ProjectileRecord, intensity) == 440);
static_assert(offsetof(ProjectileRecord, backLink) == 444);

// One row of the type table: 13 words.
struct ProjectileType {
    i32 shotClass;                          // 0 in flight, 1 thrown and placed, 2 explosions
    f32 light[3];                           // r g b, 0..1
    f32 rumble, rumbleDecay;                // what a player hit by the type feels
    i32 decalKind;                          // 0 none, 1 by surface, 2/3 random scorch, 4 special
    f32 decalSize;
    u32 altDecalColour;                     // ARGB
    f32 altDecalSize;
    u32 flags;                              // SHOT_FLAG_* defaults
    Fn32<ShotHandlerFn> update;             // early tick, null nothing
    Fn32<ShotHandlerFn> draw;               // draw pass, null: drawn by its effect objects only
};
static_assert(sizeof(ProjectileType) == 52);
extern const ProjectileType shotTypes[SHOT_TYPES];

// ---- Pool ---------------------------------------------------------------------------------------
extern ProjectileRecord* shotPool;          // 70 records in level memory, null before a level
extern i32 shotChainFront[SHOT_CLASSES];    // the slot the next allocation takes
extern i32 shotChainBack[SHOT_CLASSES];     // the slot allocated last
extern i32 shotListChanged;                 // set by every allocation, release and reset

ProjectileRecord* shotAlloc(i32 type);      // never null: a full class recycles its oldest
void shotFree(ProjectileRecord* record);    // nothing for a free record
void shotUnlink(i32 slot, i32 shotClass);   // releases what the record holds, then unchains it
void shotClear(ProjectileRecord* record);
void shotFxFadeOut(ProjectileRecord* record, i32 slot);
void shotFxDestroy(ProjectileRecord* record, i32 slot);
i32 shotSlotOf(const ProjectileRecord* record);
// The record whose handler the early tick is running (never handed out by shotAlloc), or null.
ProjectileRecord* shotRunning();

// ---- Type table accessors (0 for -1 and other types outside the table) ---------------------------
u32 shotTypeFlags(i32 type);
i32 shotTypeDecalKind(i32 type);
i32 shotTypeMultiImpact(i32 type);
void shotTypeLightColour(i32 type, f32 out[3]);
i32 shotTypeClass(i32 type);

// ---- Level hooks and passes ------------------------------------------------------------------
void shotLevelReset();
void shotLevelRestart();
void shotTick();                            // early tick: runs each live record's handler
void shotLateTick();
void shotDrawAll();
void shotLevelEnd();
void shotDrawTrails();                      // the trails pass after the guns
// Test hook: an update handler run in place of the type's own (null: the type's own again).
void shotSetUpdateForTests(i32 type, ShotHandlerFn fn);

// ---- Creation ---------------------------------------------------------------------------------
// The three words of a gun's fire-mode block that a shot reads.
constexpr i32 SHOT_BLOCK_DAMAGE_SCALE = 6;
constexpr i32 SHOT_BLOCK_SPEED = 7;
constexpr i32 SHOT_BLOCK_DAMAGE_TYPE = 25;
ProjectileRecord* shotFire(i32 type, const Vector3* muzzle, const Vector3* start, const Vector3* direction,
                           const void* fireBlock, PropRecord* ownerObj, ChrRecord* ownerChr, i32 fireSource,
                           i32 sprayArg, u32 extraFlags, u32 extra);
ProjectileRecord* shotCreate(i32 type, const Vector3* position, const Vector3* direction, f32 speed,
                             PropRecord* ownerObj, ChrRecord* ownerChr, i32 fireSource, i32 sprayArg, i32 room,
                             u32 extraFlags, i32 damageType, f32 damageScale);
ProjectileRecord* shotSetup(ProjectileRecord* record);
i32 shotSprayBurst(i32 type, const Vector3* muzzle, const Vector3* start, const Vector3* direction, f32 speed,
                   ChrRecord* ownerChr, i32 fireSource, i32 sprayArg);
i32 shotFiredByViewPlayer(const ProjectileRecord* record);

// ---- Flight and hit tests ------------------------------------------------------------------------
PropRecord* shotTraceSegment(ProjectileRecord* record, const Vector3* delta, Vector3* outPoint, Vector3* outNormal,
                             i32 glass);
PropRecord* shotTraceStep(ProjectileRecord* record, const Vector3* delta, Vector3* outPoint, Vector3* outNormal,
                          i32 glass);
void shotModelLookAhead(ProjectileRecord* record);
i32 shotHitSurface();
i32 shotHitTexture();
i32 shotHitSoundClass();
i32 shotHitTakesDecals();
u32 shotSampleHitColour();
constexpr i32 SHOT_SOUND_CLASSES = 35;
const i32* shotImpactSoundList(i32 soundClass);  // zero-terminated; null outside 0..34
void shotImpactSound(i32 soundClass, u32 flags, const Vector3* position);
void shotNearMissCheck(const Vector3* point, const Vector3* end, const ProjectileRecord* record);
void shotNearMissHere(const ProjectileRecord* record);
void shotForgetOwner16(ChrRecord* chr);
i32 shotChrFilter(ChrRecord* chr, ChrRecord* other, const ProjectileRecord* record);
void shotAlertImpact(ProjectileRecord* record, u32 typeBit, const Vector3* point, f32 radius);  // forwards

// ---- Type set-up and alerts ------------------------------------------------------------------------
i32 shotTypeSetup(ProjectileRecord* record);
void shotSetupStickyDevice(ProjectileRecord* record);
void shotImpactAlert(ProjectileRecord* record, u32 typeBit, const Vector3* point, f32 radius);
void shotExplosionAlert(ProjectileRecord* record);
i32 shotImpactSpecial(i32 type, PropRecord* object, const Vector3* point, const Vector3* direction);
// The radius of an explosion kind (the explosion table), 0 outside it.
f32 shotExplosionKindRadius(i32 kind);

// ---- Hit helpers and impact effects ------------------------------------------------------------
struct GlassHitList;
void shotBreakGlass(ProjectileRecord* record, GlassHitList* list);
void shotCountHit(ProjectileRecord* record, PropRecord* victim);
void shotImpactEffects(i32 type, PropRecord* object, const Vector3* point, const Vector3* normal,
                       const Vector3* direction, PropRecord* owner);
i32 shotIgniteHit(ProjectileRecord* record, PropRecord* object, const Vector3* point, const Vector3* normal);
// The surface kind of the last model hit for an object that is not a character; -1 for none
// or a character.
i32 shotSurfaceOfHit(i32 unused, PropRecord* object);
void shotSafeNormalise(Vector3* v);
i32 shotRandomFrom(f32 x);
i32 shotNoSpecialHit(ProjectileRecord* record, PropRecord* object);
void shotFinishTripwire(ProjectileRecord* record, f32 value);
// The frame-counter times of the last dust, impact decal and impact emitter (0 after a restart).
void shotImpactRestart();

// ---- Bullet flight ----------------------------------------------------------------------------
void shotUpdateBullet(ProjectileRecord* record);

// ---- Explosions -------------------------------------------------------------------------------
constexpr i32 EXPLOSION_KINDS = 26;
constexpr u32 EXPLOSION_INSTANT = 0x1;
struct ExplosionKind {                  // 6 words
    i32 fireballA, fireballB;           // rows of the blast table, -1 none
    f32 amount, radius, shakeRadius;
    u32 flags;                          // EXPLOSION_INSTANT
};
static_assert(sizeof(ExplosionKind) == 24);
extern const ExplosionKind explosionKinds[EXPLOSION_KINDS];

void shotUpdateExplosion(ProjectileRecord* record);
void shotDetonateThrown(ProjectileRecord* record, const Vector3* position);
void shotExplodeGrenade(ProjectileRecord* record, PropRecord* hitObject, const Vector3* point, const Vector3* normal);
void shotExplosionExtras(ProjectileRecord* record, const Vector3* direction, u32 flags);
void shotDeviceBurst(ProjectileRecord* record, const Vector3* position);
void shotExplosionSparks(const Vector3* direction, const Vector3* position);

// The particle-emitter set the restart builds, templates 1..38 (12 and 36 unused).
constexpr i32 SHOT_EMITTER_TEMPLATES = 39;
struct FxEmitterSetup;
void shotEmittersBuild();
FxEmitterSetup* shotEmitterTemplate(i32 n);  // null for an unused number
constexpr i32 SHOT_EMITTER_IMPACT = 10;     // the dust and chips of an impact
// Spawns template n at a position along a direction; 1 when an emitter was made.
i32 shotSpawnEmitter(i32 n, const Vector3* position, const Vector3* direction, u32 flags = 0);
// Test hook: the templates spawned (asked for) since the last call with reset, in order.
i32 shotEmitterSpawnsForTests(i32* out, i32 max, i32 reset);

// The sounds the projectiles asked for (impacts, body hits, blasts), noted for the tests.
void shotNoteSound(i32 id);
i32 shotSoundsForTests(i32* out, i32 max, i32 reset);
