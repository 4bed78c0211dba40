// Guns: what other modules ask of the weapons module.
#pragma once
#include "core/types.h"

struct ChrRecord;
struct PlayerGunHand;
struct PlayerRecord;
struct PropRecord;

// A character's gun state for one hand; a character holds hand 0 and, right after it, hand 1.
struct ChrGunHand {                 // 41 words
    f32 muzzle[3];                  // world position of the muzzle, refreshed before each shot
    u32 pad0;
    f32 ejectStart[3];
    u32 pad1;
    f32 ejectEnd[3];
    u32 pad2;
    i32 gun;                        // gun id in this hand, -1 none
    i32 loaded[13];                 // rounds loaded, by ammunition type
    Ptr32<PropRecord> gunProp;      // third-person gun model on the hand bone
    Ptr32<ChrRecord> owner;
    i32 ticksSinceShot;             // fire mode 0; 1000 after a reset
    i32 ticksSinceShotMode1;
    i32 reloadWork;
    i32 burstLeft;
    i32 fireSound;                  // SoundHandle of the last fire sound, -1 none
    u32 pad3;
    f32 heldSeconds;
    u32 heldWords[4];               // cleared with heldSeconds
    i32 shotCount;
    i32 caseDelay;
};
static_assert(sizeof(ChrGunHand) == 41 * 4);

// Calls the gun definition's handler for `message` with (message, playerHand, hand, out);
// 0 when gun is negative or the definition has no handler.
u32 gunCallHandler(i32 message, i32 gun, PlayerGunHand* playerHand, ChrGunHand* hand, void* out);

// Level hooks and passes of the gun module.
void gunPreload();
void gunResetAfter();
void gunResetAfter2();
void gunRestartAfter();
void gunRestartAfter2();
void gunUpdate();
void gunPlayerUpdate();
void gunTick();
void gunDraw();
void gunLevelEnd();

// The held-weapon rows: the gun numbers of the two hands (-1 none).
constexpr i32 HELD_WEAPONS = 23;
struct HeldWeapon {
    i32 gunLeft, gunRight;
    u32 rest[14];
};
static_assert(sizeof(HeldWeapon) == 64);
extern HeldWeapon g_heldWeapons[HELD_WEAPONS];
const i32* gunDefGetAmmo(i32 gun);  // the first two words of a gun's definition, null for none
i32 gunAmmoType(i32 held);
i32 gunSecondAmmoType(i32 held);
void gunLevelStart();

// The hands of a player as the ammunition row asks: whether the right hand's gun is drawn
// (the character holds the selected weapon in it), and the left hand's state word.
bool gunIsRightHandDrawn(const PlayerRecord* player);
i32 gunGetLeftHandState(const PlayerRecord* player);

// The flag word of a gun definition row (0x800 hand-to-hand, 0x2 a long gun); 0 outside 0..21.
constexpr i32 GUN_DEFS = 22;
u32 gunGetFlags(i32 gun);

// The gun pose of each held weapon: a pose bone mask and a pose animation, or, when the mask
// is 0, a pose function that chooses both for the character; and the two aim offsets.
typedef void (*GunPoseFn)(PropRecord* character, u32* mask, u32* anim, i32 zero);
struct HeldWeaponPose {
    u32 mask;
    u32 anim;
    Fn32<GunPoseFn> fn;
    f32 aimSide;
    f32 aimUp;
};
static_assert(sizeof(HeldWeaponPose) == 20);
const HeldWeaponPose* gunHeldWeaponPose(i32 held);  // null outside 0..22
// The aim offsets of a held weapon: -0.238 and 0 for no weapon (row 0 or outside the table).
f32 gunAimOffsetUp(i32 held);
f32 gunAimOffsetSide(i32 held);

// Stand-in rows until the weapon tables are built; tests set their own.
void gunSetFlagsForTests(i32 gun, u32 flags);
void gunSetHeldWeaponPoseForTests(i32 held, const HeldWeaponPose& row);
void gunResetTablesForTests();
