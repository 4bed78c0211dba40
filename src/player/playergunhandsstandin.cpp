// Stand-ins until the player's animations, steps and aiming keep these: no holster or draw
// animation, standing still, the aim flag and raised weapon from the record's aiming word, the
// trigger allowed. The first-person arms are the record's view-model prop, unless a test sets
// its own.
#include "player/playergunhands.h"

#include "player/player.h"

namespace {
PlayerStepValues s_steps;
f32 s_yawRate, s_pitchRate;
PropRecord* s_arms;
f32 s_reloadBlend = 0.2f;
}  // namespace

i32 playerHolsterAnim(i32) { return 0; }
i32 playerDrawAnim(i32) { return 0; }
PlayerStepValues playerGetStepValues(const PlayerRecord*) { return s_steps; }

void playerGetTurnRates(const PlayerRecord*, f32* yaw, f32* pitch) {
    if (yaw) *yaw = s_yawRate;
    if (pitch) *pitch = s_pitchRate;
}

u32 playerAimFlag(const PlayerRecord* player) { return player && player->aiming ? 1u : 0u; }
u32 playerRaisedWeapon(const PlayerRecord* player) { return playerAimFlag(player); }
u32 playerShootingSwitch(const PlayerRecord*) { return 1; }
i32 playerCameraAimingCounter(const PlayerRecord*) { return 0; }
f32 playerReloadBlendTime(const PlayerRecord*) { return s_reloadBlend; }
u32 playerPendingReload(const PlayerRecord*) { return 0; }
PropRecord* playerGetFpArms(const PlayerRecord* player) {
    if (s_arms) return s_arms;
    return player ? player->viewModelProp.get() : nullptr;
}

void playerSetStepValuesForTests(const PlayerStepValues* values, f32 yawRate, f32 pitchRate) {
    s_steps = values ? *values : PlayerStepValues{};
    s_yawRate = yawRate;
    s_pitchRate = pitchRate;
}

void playerSetFpArmsForTests(PropRecord* arms, f32 reloadBlendTime) {
    s_arms = arms;
    s_reloadBlend = arms ? reloadBlendTime : 0.2f;
}
