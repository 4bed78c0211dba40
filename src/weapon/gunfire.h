// What other modules ask of a gun while it fires.
#pragma once
#include "core/types.h"

struct PlayerRecord;
struct PropRecord;

// Non-zero while the gun in the player's hand (0 or 1) fires.
i32 gunIsFiring(const PlayerRecord* player, i32 hand);
// The projectile type of the character's current gun, -1 for none.
i32 gunCurrentShotType(const PropRecord* character);
