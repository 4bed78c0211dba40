// What the animation's player corrections read of the player's aim and powers.
#pragma once
#include "core/types.h"

struct PlayerRecord;

// The player's two aim values (horizontal, vertical) that twist the upper body.
void playerGetAimValues(const PlayerRecord* player, f32 out[2]);
// How strongly the powers pose makes the hands tremble (0 none, 1 full).
f32 playerGetTrembleTarget(const PlayerRecord* player);
