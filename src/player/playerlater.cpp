// Steps of the player tick that belong to the controls, the move modes, the locomotion, the
// cover, the aiming and the camera tuning. Until those are built each does nothing and
// answers "none", so the tick runs its own steps around them.
#include "player/player.h"
#include "player/playerint.h"

#include "anim/anim.h"

#include <cmath>

void playerViewButtons() {}
void playerUpdateAimAndTarget() {}
void playerUpdateLookLatch() {}
void playerReadSticks(f32 look[2], f32 move[2]) {
    look[0] = look[1] = move[0] = move[1] = 0.0f;
}
void playerUpdateSteering(const f32*, const f32* move, f32 moveOut[2], f32 lookOut[2]) {
    moveOut[0] = move[0];
    moveOut[1] = move[1];
    lookOut[0] = lookOut[1] = 0.0f;
}
void playerUpdateAimSway() {}
// The look direction follows the facing and the pitch (the sway and the basis vectors come
// with the stick code).
void playerUpdateAimBasis() {
    PlayerRecord* r = currentPlayer;
    if (!r) return;
    const f32 yaw = r->facing * MATHS_DEG_TO_RAD, pitch = r->aimPitch * MATHS_DEG_TO_RAD;
    r->lookDir = {std::cos(pitch) * std::sin(yaw), std::sin(pitch), std::cos(pitch) * std::cos(yaw)};
}
void playerUpdateMoveAnims(const f32*) {}
void playerApplyRootMotion() {}
void playerUpdateLookDirection(const f32*) {}
void playerUpdateHudIcon() {}
void playerMeleeGrunt() {}
void playerUpdateCameraFocus() {}
void playerChooseCameraSetup() {}
u32 playerMovemodeDispatch() { return 0; }
void playerMovemodeNormal() {}
void playerMovemodeFall() {}
void playerMovemodeDead() {}
void playerMovemodeConsole() {}
void playerShieldUpkeep(const f32*) {}
void playerDie(PlayerRecord*) {}
void playerDispatchActions(f32, const f32*, f32) {}
void playerBodyTiltSteps() {}
void playerBodyLeanSample(f32) {}
PropRecord* playerBodyNear(f32) { return nullptr; }
bool playerIsWalkingFree() { return false; }
void playerRestoreWeapon() {}
void playerUpdateDoorPeek() {}
bool playerCoverIsThinWall(const f32*) { return false; }
bool playerInActionAnim() { return false; }
// The character plays the action animation it was last given.
bool playerInActionAnimAnyPosture() {
    PlayerRecord* r = currentPlayer;
    PropRecord* p = r ? r->chrProp.get() : nullptr;
    return p && r->lastActionAnim && animIsPlaying(p, static_cast<i32>(r->lastActionAnim));
}
bool playerActionRequestPending() { return currentPlayer && currentPlayer->actionAnim != 0; }
void playerInventoryKeys() {}
void meleeUpkeepHook() {}
void playerUpdateGazeEvent(PlayerRecord*, u32) {}
void playerRaiseActionRequest(PlayerRecord* player, PropRecord*) {
    if (player && player->actionRequest == 0) player->actionRequest = 1;
}
void playerClearActionRequest(PlayerRecord* player) {
    if (player) player->actionRequest = 0;
}
void playerSlideTest(Vector3*, u32* contact) { *contact = 0; }
