// Stand-ins until the player aims and uses powers: no aim target, no power target, nobody held.
#include "player/playershot.h"

PropRecord* playerGetAimTarget(PlayerRecord*, i32) { return nullptr; }
bool playerIsHoldingChr(const ChrRecord*) { return false; }
