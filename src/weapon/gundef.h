// The gun definition and ammunition tables: every firearm, thrown weapon and melee attack as
// compiled-in rows, with their fire modes, and the accessors the other modules read.
#pragma once
#include "core/types.h"

struct ChrGunHand;
struct PlayerGunHand;

constexpr i32 GUN_DEF_COUNT = 22;
constexpr i32 AMMO_TYPES = 13;

// Flag bits of GunDef::flags.
constexpr u32 GUN_FLAG_ONE_HANDED = 0x1;
constexpr u32 GUN_FLAG_SINGLE_ACTION = 0x80;
constexpr u32 GUN_FLAG_OWN_VIEW_MUZZLE = 0x200;
constexpr u32 GUN_FLAG_VIEW_MUZZLE = 0x400;
constexpr u32 GUN_FLAG_MELEE = 0x800;
constexpr u32 GUN_FLAG_NOT_GRANTED = 0x2000;
constexpr u32 GUN_FLAG_SMALL_SWAY = 0x4000;
constexpr u32 GUN_FLAG_ENDLESS = 0x8000;
constexpr u32 GUN_FLAG_QUIET_RAISE = 0x20000;

typedef u32 (*GunHandlerFn)(i32 message, PlayerGunHand* playerHand, ChrGunHand* hand, void* out);

// One fire mode of a gun: 43 words.
struct GunFireMode {
    u32 flags;                  // bit 0 tested, bit 1 no precise-aim reduction, bit 2 continuous
    i32 shotType;               // projectile type, -1 none
    i32 pellets;
    i32 delayTicks;             // between the trigger and the shot
    f32 pressSeconds;           // between shots on separate presses
    f32 heldSeconds;            // between shots while held
    f32 damageScale;
    f32 speed;                  // units per tick
    f32 patternSpread;
    f32 spread;
    i32 roundsPress, roundsHeld;
    i32 burstShots, burstTicks;
    i32 fireSound, fireSound2;  // -1 none
    u32 word16;
    f32 soundRange, pitchSpread;
    i32 sound3;
    i32 caseKind;               // 0..6, -1 none
    f32 caseSpread[3];
    f32 caseSpeed;
    i32 damageType;
    f32 shotValue;              // stored in the player hand on each shot
    u32 word27;
    f32 recoilKick, recoilPitch;
    u32 words30[2];
    f32 recoilValue;
    u32 word33;
    f32 triggerValue;
    u32 words35[3];
    f32 swayKick;
    u32 words39[2];
    f32 dryValue;
    u32 word42;
};
static_assert(sizeof(GunFireMode) == 43 * 4);

// One gun: 171 words.
struct GunDef {
    i32 fpModel, tpModel;       // prop definitions, -1 none
    u32 flags;                  // GUN_FLAG_*
    u32 triggerFlags;
    i32 ammoType;               // 0 none
    i32 magazine;               // 0 none (from the reserve), -1 unlimited
    i32 ammoType2, magazine2;
    i32 giveRounds, giveRounds2;
    i32 outOfAmmoTicks;
    i32 pickupSound;
    f32 speedFactor[2];
    f32 fpOffset[3];
    f32 fpAngles[3];
    i32 playerValue;
    f32 fov[3];
    GunFireMode modes[2];
    u32 words110[2];
    i32 anims[10][2];           // {gun model, first-person arms}
    f32 muzzleForward;
    f32 animOffset[3];
    i32 reloadSound;
    f32 reloadSoundAt;
    f32 ejectPoints[6];
    i32 reloadAnim;
    i32 hiddenPart;             // -1 none
    f32 reloadAnimSpeed;
    i32 raiseSound;
    i32 reloadSound2;
    f32 reloadSound2At;
    i32 fpPoints[8];            // model points (part << 16 | point): muzzles, ejection port
    i32 tpPoints[8];
    Fn32<GunHandlerFn> handler;
    f32 caseDelay;
    i32 muzzleKind;
    f32 muzzleSize;
    f32 noiseRadius;
};
static_assert(sizeof(GunDef) == 171 * 4);
static_assert(offsetof(GunDef, modes) == 24 * 4);
static_assert(offsetof(GunDef, anims) == 112 * 4);
static_assert(offsetof(GunDef, reloadAnim) == 144 * 4);
static_assert(offsetof(GunDef, fpPoints) == 150 * 4);
static_assert(offsetof(GunDef, tpPoints) == 158 * 4);
static_assert(offsetof(GunDef, handler) == 166 * 4);
static_assert(offsetof(GunDef, noiseRadius) == 170 * 4);

// One ammunition type: 57 words; row 0 is empty.
struct AmmoType {
    i32 maxHeld;                // reserve and loaded together
    i32 sprite;
    u32 display[32];            // four entries of 8 words for the head-up display
    i32 textIds[2];
    i32 pickupModels[2];
    u32 pickupRest[19];
};
static_assert(sizeof(AmmoType) == 57 * 4);
static_assert(offsetof(AmmoType, pickupModels) == 36 * 4);

const GunDef* gunDef(i32 gun);              // null outside 0..21
const AmmoType* gunAmmoRow(i32 ammoType);   // null outside 0..12
i32 gunReloadAnim(i32 gun);                 // 0 for a gun outside the table
f32 gunReloadAnimSpeed(i32 gun);            // 1.0 below 0.0001 and outside the table
u32 gunModeTestFlag(i32 gun, i32 mode);
i32 gunPropPointA(i32 gun);                 // -1 outside the table
i32 gunPropPointB(i32 gun);
f32 gunSpeedFactorA(i32 gun);               // 1.0 outside the table
f32 gunSpeedFactorB(i32 gun);
