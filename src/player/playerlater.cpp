// Steps of the player tick that belong to the controls, the move modes, the cover, the aiming and the camera tuning. Until those are built each does nothing and
// answers "none", so the tick runs its own steps around them.
#include "player/player.h"
#include "player/playerint.h"

#include "anim/anim.h"
#include "core/ctrl.h"
#include "player/playercontext.h"

#include <cmath>

// The held gun's definition marks a scope (none until the gun definitions carry the flag).
bool playerScopedGun() { return false; }
void playerShieldUpkeep(const f32*) {}
bool playerCoverIsThinWall(const f32*) { return false; }
void meleeUpkeepHook() {}
void playerSlideTest(Vector3*, u32* contact) { *contact = 0; }

// ---- Handlers of the later modes ----
void playerMovemodeMelee(const f32*) { playerHandlerRan(PLAYER_HANDLER_MELEE); }
void playerKnifeThrowTick() { playerHandlerRan(PLAYER_HANDLER_KNIFE); }
void playerMovemodeOnGround() { playerHandlerRan(PLAYER_HANDLER_ON_GROUND); }
void playerTerminalModeTick() { playerHandlerRan(PLAYER_HANDLER_TERMINAL); }
void playerReadingModeTick() { playerHandlerRan(PLAYER_HANDLER_READING); }

// ---- Cover, shields, bodies, first person and the hang (none yet) ----
// The move's contacts are kept (the climbing edges ask for the wall pushed against); taking
// cover from them waits for the cover steps.
void playerCoverContact(const MoveContact* contact, const f32*) {
    PlayerRecord* r = currentPlayer;
    if (!r || !contact) return;
    r->wallContactFace = contact->slideContact.get();
    r->contactFace2 = contact->pushContact.get();
    r->secondContact = r->contactFace2 ? 1u : 0u;
}
void playerBodyDropStep() {}
void playerShieldReleaseStep() {}
bool playerBodyDropBusy() { return false; }
bool playerDamageOff() { return false; }
bool playerInventoryOpen() { return false; }
bool playerGunOverlayAllowed() { return true; }

// ---- Empty hooks ----
void playerDeathHook(const DamageRecord*) {}
void playerCrouchCrawlHook() {}
void playerBeforeSticksHook() {}
void playerEarlyLevelTickHook() {}
void playerLevelRoutineHook() {}
void playerSteerCover(f32*) {}
