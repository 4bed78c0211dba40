// Pickups (objects of type 64): weapons, ammunition and inventory items lying in the world,
// their tables, presets and definitions, the toss and bounce, the touch test and the take
// rules, and the level hooks.
#pragma once
#include "core/types.h"

#include <cstddef>

struct ChrRecord;
struct PropRecord;
struct Vector3;

void pickupInit();  // the type's free handler
void pickupMake();  // the start-up list's step: pickupInit
void pickupResetAfter();
void pickupRestartAfter();
void pickupLevelEnd();
constexpr u32 PROP_TYPE_PICKUP = 0x40;
constexpr i32 PICKUP_PLACED_MAX = 120;
constexpr i32 PICKUP_DROPPED_MAX = 30;
constexpr i32 PICKUP_PRESETS = 48;

constexpr u32 PICKUP_KIND_WEAPON = 2;
constexpr u32 PICKUP_KIND_AMMO = 64;
constexpr u32 PICKUP_KIND_ITEM = 512;
constexpr u32 PICKUP_DROPPED = 0x1;       // creation flag: the dropped table, pose A
constexpr u32 PICKUP_NO_TOUCH = 0x2;
// States.
constexpr u32 PICKUP_FREED = 1, PICKUP_RESTING = 2, PICKUP_TOSSED = 4, PICKUP_TAKEN = 8, PICKUP_FADING = 16;

// An item definition (23 words): words 2 and 3 are the two prop definitions the level preloads.
struct PickupItemDef {
    i32 nameText, itemText;
    i32 propDef;
    i32 propDef2;
    u32 flags;                 // 4 full tint every frame, 16 prop flag 0x80, 32 lands on a pad
    u32 words5[4];
    f32 poseA[5];              // scale, height offset, rotation x, y, z (degrees)
    f32 poseB[5];
    f32 dropThreshold;
    i32 bounceRow;
    i32 takeSound;
    u32 word22;
};
static_assert(sizeof(PickupItemDef) == 92);
typedef PickupItemDef PickupDef;

struct PickupPreset {
    u32 flags;                 // 2 angles from words 5-7, 4 takeable only while door word 8 is open, 8 hidden
    f32 reach, band, below, word4;
    f32 angles[3];
    i32 door;
};
static_assert(sizeof(PickupPreset) == 36);

struct PickupRecord {
    Ptr32<PropRecord> prop;
    Ptr32<PropRecord> holder;
    i32 droppedSlot;           // -1 placed
    u32 kind;
    u32 flags;                 // PICKUP_DROPPED, PICKUP_NO_TOUCH
    i32 id;
    i32 preset;
    f32 rest[3];
    i32 pad;
    i32 ammoTypeA, roundsA, ammoTypeB, roundsB;
    f32 target[3];
    u32 state;                 // PICKUP_*
    i32 tossArg;
    i32 bouncesLeft;
    f32 tumbleX, spin, tumbleZ;
    f32 phase;
    Ptr32<void> projectile;
    i32 activity;              // below 2: inert
    u32 words27[3];
    f32 height;                // above the toss target
    f32 vspeed;                // per tick, up positive
    u32 word32;
};
static_assert(sizeof(PickupRecord) == 132);

const PickupItemDef* pickupFindDef(i32 kind, i32 index, i32 ammoRow);  // null when none
const PickupItemDef* pickupGetItemDef(u32 kind, i32 id);
const PickupItemDef* pickupGetAmmoItemDef(u32 kind, i32 id, i32 ammoTypeA, i32 roundsA, i32 ammoTypeB);
const PickupPreset* pickupGetPreset(i32 row);   // null outside the rows
f32 pickupBounceFactor(const PickupItemDef* def);  // 1.0 for a row past the table
PickupRecord* pickupOf(const PropRecord* prop);
bool pickupUsesPoseA(const PropRecord* prop);
f32 pickupGetScale(const PropRecord* prop);
f32 pickupGetHeightOffset(const PropRecord* prop);

void pickupReset();
void pickupFreeAll();
PropRecord* pickupCreate(u32 flags, u32 kind, i32 id, const Vector3* pos, i32 preset, i32 ammoTypeA, i32 roundsA,
                         i32 ammoTypeB, i32 roundsB, u32 handle);
PropRecord* pickupCreateAtPad(u32 flags, i32 kind, i32 item, i32 pad, i32 argument, i32 ammoType1, i32 amount1,
                              i32 ammoType2, i32 amount2);
const PickupItemDef* pickupToss(PropRecord* pickup, f32 height, i32 arg, i32 room, i32 pad);
void pickupUpdate(PropRecord* prop, i32 arg);    // per-prop slot 3
void pickupUpdateMotion(PropRecord* prop);
void pickupApplyDisplay(PropRecord* prop);        // the pose's tint and scale
i32 pickupCheckTouch(PropRecord* prop);          // the taker's slot, -1 none
void pickupTouchPassBegin();                     // the props pass: characters taken once, by x
void pickupTouchPassEnd();
i32 pickupTryTake(PropRecord* pickup, PropRecord* taker);
i32 pickupTakeWeapon(PropRecord* pickup, PropRecord* taker, i32 showNotice);
i32 pickupTakeAmmo(PropRecord* pickup, PropRecord* taker, i32 showNotice);
i32 pickupTakeItem(PropRecord* pickup, PropRecord* taker, i32 showNotice);
void pickupMarkTaken(PropRecord* object);
bool pickupCanBeTaken(PropRecord* prop);
void pickupFadeIfUseless(PropRecord* prop);
void pickupRecheckAll();
u32 pickupOnFree(PropRecord* prop, uptr arg);    // type slot 1
void pickupSetFullTint(PropRecord* prop);
// A character lets go: with a hand slot, the gun in it becomes a dropped weapon pickup with
// rounds; without, the carried item prop itself is tossed from where the character holds it.
struct ChrGunHand;
void pickupDropFromHand(PropRecord* prop, ChrRecord* chr, ChrGunHand* slot);
void pickupReleaseProjectile(PickupRecord* record);
void pickupEnableWeaponPage(i32 heldWeapon);
void pickupEnableGunPage(i32 gun);

// The pickups of the placed table, with what they were made from (tests, checks).
struct PickupMade {
    i32 kind, item, pad, ammoType1, amount1, ammoType2, amount2;
    u32 flags;
};
i32 pickupMadeCount();
const PickupMade* pickupMade(i32 i);
