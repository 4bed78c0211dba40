// The shot's aim target is the player's power target; nobody is held yet (a stand-in).
#include "player/playershot.h"

#include "player/psi.h"

PropRecord* playerGetAimTarget(PlayerRecord* player, i32) { return playerGetPowerTarget(player); }
bool playerIsHoldingChr(const ChrRecord*) { return false; }
