// The shot's aim target is the player's power target.
#include "player/playershot.h"

#include "player/psi.h"

PropRecord* playerGetAimTarget(PlayerRecord* player, i32) { return playerGetPowerTarget(player); }
