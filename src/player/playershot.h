// What the projectiles ask of a player: the object its shot aims at, the target of its active
// power and whether it holds a character.
#pragma once
#include "core/types.h"
#include "player/psi.h"

struct ChrRecord;
struct PlayerRecord;
struct PropRecord;

PropRecord* playerGetAimTarget(PlayerRecord* player, i32 mode);  // mode 0, 1 or 2
bool playerIsHoldingChr(const ChrRecord* chr);
