// The player's gun hands: the per-player hook, one hand's frame, the models, reload and the
// camera's field of view of the gun in hand.
#pragma once
#include "core/maths.h"
#include "core/types.h"

struct ChrGunHand;
struct ChrRecord;
struct PlayerGunHand;
struct PlayerRecord;
struct PropRecord;

// Hand animation states of an animated first-person model.
constexpr i32 GUN_ANIM_IDLE = 0, GUN_ANIM_AIMED = 1, GUN_ANIM_RELOAD = 2, GUN_ANIM_SHOT = 3, GUN_ANIM_LOWER = 4,
              GUN_ANIM_RAISE = 5;

void gunPlayerHandUpdate(PlayerGunHand* playerHand, i32 handIndex);
void gunMakeModels(PlayerGunHand* playerHand, i32 handIndex);
void gunModelsMade(ChrRecord* chr, PlayerGunHand* playerHand, ChrGunHand* hand);
void gunFreeFpModel(PlayerGunHand* playerHand);
u32 gunReadyToShoot(PlayerGunHand* playerHand, i32 handIndex);
void gunPlayAnimState(PlayerGunHand* playerHand, i32 handIndex, i32 animState, i32 gun);
void gunStartReload(i32 reserved, PlayerGunHand* playerHand, ChrGunHand* hand, i32 reserved2);
void gunReloadDone(ChrRecord* chr, PlayerGunHand* playerHand, ChrGunHand* hand);
void gunReloadStep(PlayerRecord* player, ChrRecord* chr, PlayerGunHand* playerHand, ChrGunHand* hand, i32 handIndex);
void gunOutOfAmmo(ChrRecord* chr, i32 handIndex, PlayerGunHand* playerHand, i32 pressed, i32 handSelect);
void gunApplyCameraFov(PlayerRecord* player, i32 gun);
u32 gunHolsterDone(i32 animated, i32 anim, PlayerGunHand* playerHand);
void gunArmsFollowModel(PlayerRecord* player);
void gunPowerArmUpdate(PlayerGunHand* playerHand);
u32 gunFpAnimated(const PropRecord* model);  // an arms prop and one of the animated models
// Test hook: every hand animation state started, with the pair it plays and their speed.
struct GunAnimPlay {
    i32 handIndex, animState;
    i32 gunAnim, armsAnim;  // 0 none
    f32 speed;
};
typedef void (*GunAnimTraceFn)(const GunAnimPlay* play);
void gunSetAnimTraceForTests(GunAnimTraceFn fn);  // null none
i32 gunPlayerShownWeapon(const PlayerRecord* player);
Vector3 gunPlayerViewBob(const PlayerRecord* player);
void gunPlayerViewReset();
