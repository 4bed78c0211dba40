// What the player's gun hands ask of the player: the holster and draw animations, the step
// values behind the view bob, the turn rates, the aim and trigger permits, the weapon buttons,
// the reload blend and the first-person arms.
#pragma once
#include "core/types.h"

struct PlayerRecord;
struct PropRecord;

// Start the character's holster or draw animation and return it (0: none, the hand goes on
// without an animation).
i32 playerHolsterAnim(i32 oneHanded);
i32 playerDrawAnim(i32 oneHanded);

struct PlayerStepValues {
    f32 period;  // ticks per step, 0 standing
    f32 speed;
};
PlayerStepValues playerGetStepValues(const PlayerRecord* player);
void playerGetTurnRates(const PlayerRecord* player, f32* yaw, f32* pitch);
u32 playerAimFlag(const PlayerRecord* player);        // the weapon is raised to aim
u32 playerRaisedWeapon(const PlayerRecord* player);
u32 playerShootingSwitch(const PlayerRecord* player);
i32 playerCameraAimingCounter(const PlayerRecord* player);

// The next and previous weapon buttons and the weapon axis of one control layout (0 normal,
// 1 aim mode) this frame. The player's control map binds none of them in either layout, so a
// weapon is chosen by its hot key or from the inventory's weapon list.
struct PlayerWeaponInput {
    u32 nextPressed, prevPressed;
    u32 hasAxis;
    f32 axis;
};
PlayerWeaponInput playerGetWeaponInput(const PlayerRecord* player, i32 layout);
f32 playerReloadBlendTime(const PlayerRecord* player);
u32 playerPendingReload(const PlayerRecord* player);   // a third-person reload waits
PropRecord* playerGetFpArms(const PlayerRecord* player);  // the first-person arms prop, null none
f32 playerZoomAxis(const PlayerRecord* player);       // the controller's zoom axis, axis 2
// Test hooks: the step values as the next frames see them.
void playerSetStepValuesForTests(const PlayerStepValues* values, f32 yawRate, f32 pitchRate);
void playerSetFpArmsForTests(PropRecord* arms, f32 reloadBlendTime);  // null arms: none, blend 0.2
