// Steps of the player tick that belong to the controls, the move modes, the locomotion, the
// cover, the aiming and the camera tuning. Until those are built each does nothing and
// answers "none", so the tick runs its own steps around them.
#include "player/player.h"
#include "player/playerint.h"

#include "anim/anim.h"

#include <cmath>

void playerUpdateAimAndTarget() {}
// The held gun's definition marks a scope (none until the gun definitions carry the flag).
bool playerScopedGun() { return false; }
void playerUpdateMoveAnims(const f32*) {}
void playerUpdateLookDirection(const f32*) {}
void playerUpdateCameraFocus() {}
void playerChooseCameraSetup() {}
void playerShieldUpkeep(const f32*) {}
void playerDispatchActions(f32, const f32*, f32) {}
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
void playerSlideTest(Vector3*, u32* contact) { *contact = 0; }

// ---- Handlers of the later modes ----
void playerMovemodeLadderHang(Vector3*, const f32*, f32) { playerHandlerRan(PLAYER_HANDLER_LADDER_HANG); }
void playerMovemodeCupboard(const f32*, const f32*, Vector3*) { playerHandlerRan(PLAYER_HANDLER_CUPBOARD); }
void playerMovemodeFirstPerson(const f32*, Vector3*) { playerHandlerRan(PLAYER_HANDLER_FIRST_PERSON); }
void playerMovemodeWalkToPoint(Vector3*, const f32*) { playerHandlerRan(PLAYER_HANDLER_WALK_TO); }
void playerMovemodeMelee(const f32*) { playerHandlerRan(PLAYER_HANDLER_MELEE); }
void playerKnifeThrowTick() { playerHandlerRan(PLAYER_HANDLER_KNIFE); }
i32 playerMovemodeChannel() { return playerHandlerRan(PLAYER_HANDLER_CHANNEL); }
void playerMovemodeOnGround() { playerHandlerRan(PLAYER_HANDLER_ON_GROUND); }
void playerWatcherConsoleTick(f32, f32) { playerHandlerRan(PLAYER_HANDLER_CONSOLE); }
void playerTerminalModeTick() { playerHandlerRan(PLAYER_HANDLER_TERMINAL); }
void playerReadingModeTick() { playerHandlerRan(PLAYER_HANDLER_READING); }

// ---- Cover, shields, bodies, first person and the hang (none yet) ----
void playerCoverContact(const MoveContact*, const f32*) {}
bool playerNotAgainstWallIdle() { return true; }
// The aligned action request: remembered for the tests until the aligned actions play it.
namespace {
i32 s_lastRequestAnim;
u32 s_lastRequestFlags;
}  // namespace
void playerRequestActionAnimDefault(i32 anim, u32 flags, f32) {
    s_lastRequestAnim = anim;
    s_lastRequestFlags = flags;
}
i32 playerLastActionRequestForTests(u32* flags) {
    if (flags) *flags = s_lastRequestFlags;
    const i32 a = s_lastRequestAnim;
    s_lastRequestAnim = 0;
    return a;
}
void playerSetFloorReference(f32, i32, i32, i32) {}
void playerHangHandler(i32) {}
i32 playerHangTest(f32) { return 0; }
void playerBodyDropStep() {}
void playerShieldReleaseStep() {}
bool playerBodyDropBusy() { return false; }
void playerLeaveFirstPerson() {}
void playerToggleFirstPerson() {}
u32 playerIsPowerInUse(const PlayerRecord*) { return 0; }
bool playerDamageOff() { return false; }
bool playerInventoryOpen() { return false; }
bool playerGunOverlayAllowed() { return true; }

// ---- Empty hooks ----
void playerDeathHook(const DamageRecord*) {}
void playerCrouchCrawlHook() {}
void playerBeforeSticksHook() {}
void playerEarlyLevelTickHook() {}
void playerLevelRoutineHook() {}
