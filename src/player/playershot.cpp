// Stand-ins until the player aims and uses powers: no aim target, no power target.
#include "player/playershot.h"

PropRecord* playerGetAimTarget(PlayerRecord*, i32) { return nullptr; }
PropRecord* playerGetActivePowerTarget() { return nullptr; }
