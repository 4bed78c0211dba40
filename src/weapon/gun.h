// Guns: the characters' gun hands, ammunition and weapon choice, the player's trigger, the
// other characters' firing, and the gun module's level hooks.
#pragma once
#include "core/maths.h"
#include "core/types.h"
#include "weapon/gundef.h"

struct ChrRecord;
struct PlayerGunHand;
struct PlayerRecord;
struct ProjectileRecord;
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
    f32 heldSeconds;                // trigger held (player), continuous fire (others)
    u32 heldWords[4];               // cleared with heldSeconds
    i32 shotCount;
    i32 caseDelay;                  // ticks until the deferred shell case
};
static_assert(sizeof(ChrGunHand) == 41 * 4);

// ---- Ammunition ---------------------------------------------------------------------------------
u32 gunLoadedAmmo(const ChrRecord* chr, i32 ammo);
i32 gunAddAmmo(ChrRecord* chr, i32 ammo, i32 count);  // the change of the reserve (may be negative)
void gunAddAmmoPair(ChrRecord* chr, i32 gun, const i32 counts[2]);
void gunAddReloadAmmo(ChrRecord* chr, i32 gun);
void heldWeaponAddAmmo(ChrRecord* chr, i32 weapon, const i32 counts[2]);
void heldWeaponAddReloadAmmo(ChrRecord* chr, i32 weapon);
i32 gunReloadTransfer(ChrGunHand* hand, ChrRecord* chr);  // the rounds moved into the magazine
i32 gunReloadAmount(const ChrRecord* chr, const ChrGunHand* hand);
void gunUnload(ChrRecord* chr, ChrGunHand* hand);
void gunSpendShot(ChrRecord* chr, ChrGunHand* hand, PlayerGunHand* playerHand, i32 ammo, i32 count);
u32 gunCanFireMode(const ChrRecord* chr, const ChrGunHand* hand, i32 mode, i32 held);
u32 gunCanFire(const ChrRecord* chr, const ChrGunHand* hand, i32 held);

// ---- Weapons ------------------------------------------------------------------------------------
void gunGiveWeapon(ChrRecord* chr, i32 weapon);
void gunAutoSelect(ChrRecord* chr, i32 ammo, i32 quiet);
u32 gunWeaponSelectable(const ChrRecord* chr, i32 weapon, i32 cycling);
i32 gunNextWeapon(const ChrRecord* chr);
i32 gunPrevWeapon(const ChrRecord* chr);
i32 gunBestWeapon(const ChrRecord* chr);
void gunEnsureUsable(ChrRecord* chr);
void gunChrStowWeapon(ChrRecord* chr);
void gunChrRestoreWeapon(ChrRecord* chr);
void gunChrDropToHands(ChrRecord* chr);
u32 gunChrIsAi(const ChrRecord* chr);
u32 gunHandHasGun(const ChrRecord* chr, i32 hand);
u32 gunBothHandsHaveGun(const ChrRecord* chr);
ChrGunHand* gunChrHand(ChrRecord* chr, i32 hand);  // hand 0 or 1, null otherwise

// ---- Hand records -------------------------------------------------------------------------------
void gunChrHandReset(ChrGunHand* hand);
i32 gunPlayerHandFired(const PlayerRecord* player, i32 hand);
i32 gunPlayerFired(const PlayerRecord* player);

// ---- The player's trigger, shot and muzzle -------------------------------------------------------
u32 gunPlayerTriggerInput(PlayerGunHand* playerHand, i32 handIndex);
u32 gunPlayerTriggerInputChecked(PlayerGunHand* playerHand, i32 handIndex);
u32 gunPlayerCanShoot(ChrGunHand* hand, i32 handIndex, i32 mode, i32 held);
void gunPlayerTrigger(ChrGunHand* hand, PlayerGunHand* playerHand, i32 mode, i32 held, i32 handSelect);
void gunPlayerShotAttempt(PlayerGunHand* playerHand, ChrGunHand* hand, i32 reserved);
void gunPlayerFireTick(PlayerGunHand* playerHand, ChrGunHand* hand);
void gunPlayerFire(PlayerGunHand* playerHand, ChrGunHand* hand);
// source 1 the player, 2 another character; null when no projectile was made.
ProjectileRecord* gunSpawnShot(PropRecord* shooter, ChrGunHand* hand, PlayerGunHand* playerHand, i32 mode,
                               const Vector3* direction, i32 source, ChrRecord* chr, i32 pellet);
void gunMuzzlePoint(ChrGunHand* hand, i32 mode);
void gunFpMuzzlePoint(PlayerRecord* player, PlayerGunHand* playerHand, ChrGunHand* hand, i32 index);
void gunMuzzleAim(ChrGunHand* hand, Vector3* out);
i32 gunRecoilAnim(const HeldWeapon* row, ChrRecord* chr);
void gunPlayFireSound(ChrGunHand* hand, i32 mode, const Vector3* position, i32 held);
i32 gunCurrentShotType(const PlayerRecord* player);
void gunHandTick(ChrGunHand* hand);  // the shot counters advance; the gun model's draw flags reset
// The out-of-ammunition check of the player's gun after a shot (reload or switch).
void gunPlayerOutOfAmmo(PlayerGunHand* playerHand, i32 handSelect);

// ---- The other characters' guns -----------------------------------------------------------------
struct GunAiTuning {                // 9 words
    i32 word0;
    i32 volleyShots;                // the AI's pending shots of one fire request
    i32 word2;
    f32 intervalFactor[3];          // by skill band (story mode)
    i32 words6[3];
};
static_assert(sizeof(GunAiTuning) == 36);
const GunAiTuning* gunAiTuning(i32 gun);  // null outside 0..21

struct GunFireOptions {             // 12 words
    i32 pressHand[2];               // by mode: the hand of a pressed-trigger shot (1 = hand 1)
    i32 heldHand[2];
    i32 pressReady[2];
    i32 heldReady[2];
    i32 always1;
    i32 noHand[2];                  // no hand holds the rounds for a shot of the mode
    i32 outOfAmmo;
};
static_assert(sizeof(GunFireOptions) == 48);

void gunEnemyFireOptions(u32 flags, const ChrRecord* chr, GunFireOptions* out);
void gunEnemyFire(PropRecord* shooter, i32 handIndex, i32 mode, i32 held);
void gunEnemyShotSpread(PropRecord* shooter, ChrGunHand* hand, i32 mode, i32 pellets, i32 offscreen);
f32 gunLobElevation(PropRecord* from, PropRecord* to, i32 shotType);
void gunChrHandUpdate(PropRecord* chrProp, i32 handIndex);
u32 gunChrReload(ChrRecord* chr, i32 playAnim);
i32 gunChrReloadAnim(ChrRecord* chr);
void gunLateTick();

// ---- Level hooks, preloads and shared helpers ----------------------------------------------------
void gunPreload();
void gunPreloadStub();
void gunReset();
void gunEndStub();
void gunEndStub2();
void heldWeaponPreload(i32 weapon);
void gunPreloadGun(i32 gun);
void gunWarmModels();
i32 gunPlayerUnarmedFlag(const ChrRecord* chr);
void gunLevelStart();
// Shell cases, the per-player gun and the first-person drawing: neutral until built.
void gunCaseReset();
void gunCaseTick();
void gunCaseFreeAll();
void gunCasePreload();
void gunPlayerTick();
void gunDrawFirstPerson();
void gunScopeReset();
