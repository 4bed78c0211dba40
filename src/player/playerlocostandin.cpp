// What the locomotion asks of code that is not built yet: the cover and human-shield
// selectors hold the facing,
// the first-person view is the state flag's, and the character's posture bookkeeping and fall
// tracker do nothing.
#include "player/player.h"
#include "player/playeranim.h"

void playerCoverAnims(f32, f32, PlayerMoveWish* out) { out->yaw = currentPlayer ? currentPlayer->facing : 0.0f; }
void playerShieldAnims(f32, f32, PlayerMoveWish* out) { out->yaw = currentPlayer ? currentPlayer->facing : 0.0f; }
void playerChrPostureBookkeeping(PropRecord*) {}
void playerChrStartFallTracker(PropRecord*) {}
