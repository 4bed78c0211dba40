// The gun definition and ammunition tables: every firearm, thrown weapon and melee attack as
// compiled-in rows, with their fire modes, and the accessors the other modules read.
#pragma once
#include "core/types.h"

struct ChrGunHand;
struct ChrRecord;
struct PlayerGunHand;
struct PropRecord;

constexpr i32 GUN_DEF_COUNT = 22;
constexpr i32 AMMO_TYPES = 13;
constexpr i32 HELD_WEAPONS = 23;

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
// Chooses the gun-layer pose of a character: bone mask (mask may be null) and animation.
typedef void (*GunPoseFn)(PropRecord* character, u32* mask, u32* anim, i32 firing);

// Messages of the per-gun handlers.
constexpr i32 GUN_MSG_PRELOAD = 0;
constexpr i32 GUN_MSG_RESERVE_EMPTY = 1;
constexpr i32 GUN_MSG_MODELS_MADE = 2;
constexpr i32 GUN_MSG_RAISED = 3;
constexpr i32 GUN_MSG_FP_FREE = 4;
constexpr i32 GUN_MSG_FIRED = 5;
constexpr i32 GUN_MSG_TRIGGER = 6;
constexpr i32 GUN_MSG_LAG = 7;
constexpr i32 GUN_MSG_HAND_TICK = 8;
constexpr i32 GUN_MSG_DRAWN = 9;
constexpr i32 GUN_MSG_QUERY = 10;
constexpr i32 GUN_MSG_ANIM_READY = 11;   // the replacement pair of hand animation state 1
constexpr i32 GUN_MSG_ANIM_SINGLE = 12;  // state 5
constexpr i32 GUN_MSG_ANIM_FIRE = 13;    // state 4
constexpr i32 GUN_MSG_ANIM_RELOAD = 14;  // state 2
constexpr i32 GUN_MSG_SHOT_ANIM_END = 15;
constexpr i32 GUN_MSG_FIRE_SOUND = 16;
constexpr i32 GUN_MSG_SCOPE_DROP = 17;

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

// One held weapon: what a character selects; both hands' guns, the animation pack and the pose.
struct HeldWeapon {                 // 16 words
    i32 scoped;
    u32 stanceClass;                // the class bit: the weapon's hot-key button (JOY_GUN_1..5)
    i32 rank;                       // the automatic choice prefers the lowest
    i32 gun[2];                     // hand 0, hand 1; -1 none
    Ptr32<const char> pack;         // "pak/anim/gun/<pack>.pak", null none
    u32 poseMask;                   // 0: the pose function decides
    Fn32<GunPoseFn> pose;           // with a pose mask: the raw word is the pose animation id
    u32 recoilAnim;                 // the recoil animation of a row with a fixed pose mask
    f32 recoilBlend;                // seconds; below 0.0001 means 0.08
    i32 anims[3];                   // read by the character code
    f32 animOffsetB, animOffsetA;   // the sideways and the vertical aim offset of the gun pose
    i32 hands;                      // 0, 1 or 2
};
static_assert(sizeof(HeldWeapon) == 64);
static_assert(offsetof(HeldWeapon, gun) == 3 * 4);
static_assert(offsetof(HeldWeapon, pack) == 5 * 4);
static_assert(offsetof(HeldWeapon, pose) == 7 * 4);
static_assert(offsetof(HeldWeapon, animOffsetB) == 13 * 4);

const HeldWeapon* heldWeapon(i32 weapon);   // null outside 0..22
i32 heldWeaponGun(i32 weapon, i32 hand);    // -1 outside the table
const GunDef* gunDef(i32 gun);              // null outside 0..21
GunDef* gunDefForTests(i32 gun);            // the same row, for a test to change and restore
const AmmoType* gunAmmoRow(i32 ammoType);   // null outside 0..12
i32 gunReloadAnim(i32 gun);                 // 0 for a gun outside the table
f32 gunReloadAnimSpeed(i32 gun);            // 1.0 below 0.0001 and outside the table
u32 gunModeTestFlag(i32 gun, i32 mode);
i32 gunPropPointA(i32 gun);                 // -1 outside the table
i32 gunPropPointB(i32 gun);
f32 gunSpeedFactorA(i32 gun);               // 1.0 outside the table
f32 gunSpeedFactorB(i32 gun);
u32 gunGetFlags(i32 gun);                    // 0 outside the table
u32 gunCallHandler(i32 message, i32 gun, PlayerGunHand* playerHand, ChrGunHand* hand, void* out);
i32 gunAmmoType(i32 weapon);                // of the hand-1 gun; 0 outside the table or without a gun
i32 gunSecondAmmoType(i32 weapon);
i32 gunPickupSound(i32 weapon);             // 0 without a gun
u32 gunHasSpeedFactors(const ChrRecord* chr);
i32 heldWeaponScoped(i32 weapon);
f32 heldWeaponAnimOffsetA(const ChrRecord* chr);
f32 heldWeaponAnimOffsetB(const ChrRecord* chr);
u32 heldWeaponSameGun(i32 a, i32 b);
// The per-gun handlers and the gun pose functions of the tables.
u32 gunHandlerLag40(i32 message, PlayerGunHand* playerHand, ChrGunHand* hand, void* out);
u32 gunHandlerLag40b(i32 message, PlayerGunHand* playerHand, ChrGunHand* hand, void* out);
u32 gunHandlerLag30(i32 message, PlayerGunHand* playerHand, ChrGunHand* hand, void* out);
u32 gunHandlerLag35(i32 message, PlayerGunHand* playerHand, ChrGunHand* hand, void* out);
u32 gunHandlerSawnOff(i32 message, PlayerGunHand* playerHand, ChrGunHand* hand, void* out);
u32 gunHandlerShotgun(i32 message, PlayerGunHand* playerHand, ChrGunHand* hand, void* out);
u32 gunHandlerHeavyTranq(i32 message, PlayerGunHand* playerHand, ChrGunHand* hand, void* out);
u32 gunHandlerScope(i32 message, PlayerGunHand* playerHand, ChrGunHand* hand, void* out);
void gunPoseBareHands(PropRecord* chr, u32* mask, u32* anim, i32 firing);
void gunPosePistol(PropRecord* chr, u32* mask, u32* anim, i32 firing);
void gunPoseOneHand(PropRecord* chr, u32* mask, u32* anim, i32 firing);
void gunPoseSawnOff(PropRecord* chr, u32* mask, u32* anim, i32 firing);
void gunPoseEmptyHand(PropRecord* chr, u32* mask, u32* anim, i32 firing);
void gunPoseMachine(PropRecord* chr, u32* mask, u32* anim, i32 firing);
void gunPoseRifle(PropRecord* chr, u32* mask, u32* anim, i32 firing);
void gunPoseShotgun(PropRecord* chr, u32* mask, u32* anim, i32 firing);
void gunPoseSubmachine(PropRecord* chr, u32* mask, u32* anim, i32 firing);
void gunPoseAssault(PropRecord* chr, u32* mask, u32* anim, i32 firing);
