// Steps of the player tick that belong to the controls, the move modes, the cover, the aiming and the camera tuning. Until those are built each does nothing and
// answers "none", so the tick runs its own steps around them.
#include "player/player.h"
#include "player/playerint.h"

#include "anim/anim.h"
#include "core/ctrl.h"
#include "player/playercontext.h"

#include <cmath>

void playerUpdateAimAndTarget() {}
// The held gun's definition marks a scope (none until the gun definitions carry the flag).
bool playerScopedGun() { return false; }
void playerUpdateLookDirection(const f32*) {}
void playerUpdateCameraFocus() {}
void playerChooseCameraSetup() {}
void playerShieldUpkeep(const f32*) {}
// Until the dispatcher is built: the context actions are found, the automatic slot fires
// when due, else the use button runs slot 1.
void playerDispatchActions(f32 forward, const f32*, f32 side) {
    PlayerRecord* r = currentPlayer;
    if (!r) return;
    playerFindActions(playerAnyCommandPressed(), r->actionSlots);
    const u32 pressed = r->chrProp ? ctrlButtonsPressed(static_cast<i32>(r->controller)) : 0;
    if (r->actionSlots[PLAYER_SLOT_AUTO] && playerAutoActionDue(r->actionSlots[PLAYER_SLOT_AUTO]))
        playerRunAction(r->actionSlots[PLAYER_SLOT_AUTO], forward, side);
    else if (r->actionSlots[PLAYER_SLOT_USE] && playerControlIsIn(37, pressed))
        playerRunAction(r->actionSlots[PLAYER_SLOT_USE], forward, side);
}
void playerRestoreWeapon() {}
void playerUpdateDoorPeek() {}
bool playerCoverIsThinWall(const f32*) { return false; }
void meleeUpkeepHook() {}
void playerUpdateGazeEvent(PlayerRecord*, u32) {}
void playerSlideTest(Vector3*, u32* contact) { *contact = 0; }

// ---- Handlers of the later modes ----
void playerMovemodeCupboard(const f32*, const f32*, Vector3*) { playerHandlerRan(PLAYER_HANDLER_CUPBOARD); }
void playerMovemodeFirstPerson(const f32*, Vector3*) { playerHandlerRan(PLAYER_HANDLER_FIRST_PERSON); }
void playerMovemodeWalkToPoint(Vector3*, const f32*) { playerHandlerRan(PLAYER_HANDLER_WALK_TO); }
void playerMovemodeMelee(const f32*) { playerHandlerRan(PLAYER_HANDLER_MELEE); }
void playerKnifeThrowTick() { playerHandlerRan(PLAYER_HANDLER_KNIFE); }
i32 playerMovemodeChannel() { return playerHandlerRan(PLAYER_HANDLER_CHANNEL); }
void playerMovemodeOnGround() { playerHandlerRan(PLAYER_HANDLER_ON_GROUND); }
void playerTerminalModeTick() { playerHandlerRan(PLAYER_HANDLER_TERMINAL); }
void playerReadingModeTick() { playerHandlerRan(PLAYER_HANDLER_READING); }

// ---- Cover, shields, bodies, first person and the hang (none yet) ----
void playerCoverContact(const MoveContact*, const f32*) {}
void playerSetFloorReference(f32, i32, i32, i32) {}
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
